#pragma once

#include "standins/host/HostRecord.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

class VariantPanel;

// Reads a panel's next batch of records on a thread of its own while the
// worker takes in the last one: each transfer's payload is ready when asked
// for, and parsing the VCF no longer waits for the worker, nor it for us.
// Only this reader touches the panel's records once the first batch is taken.
class RecordPrefetch
{
public:
    struct Batch
    {
        QByteArray payload;      // the records payload; a count of 0 ends the panel
        QList<HostRecord> sites; // each record's chromosome, position and alleles (whole when asked for)
        QString error;           // a read error after these records: serve nothing
    };

    RecordPrefetch(VariantPanel* panel, int recordsPerBatch, bool wholeRecords = false);
    ~RecordPrefetch();
    RecordPrefetch(const RecordPrefetch&) = delete;
    RecordPrefetch& operator=(const RecordPrefetch&) = delete;

    VariantPanel* panel() const { return m_panel; }
    // The next batch, waiting for it when it is not read yet. After the end
    // or an error, every further batch is empty.
    Batch take();
    // Ends the reading thread; take() must not be called after.
    void stop();

private:
    void readAhead();
    Batch readBatch();

    VariantPanel* m_panel;
    int m_recordsPerBatch;
    bool m_wholeRecords;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Batch> m_ready;
    bool m_stopping = false;
    bool m_finished = false; // the thread read the end or an error
    std::thread m_thread;
};
