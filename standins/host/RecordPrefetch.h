#pragma once

#include "standins/host/HostRecord.h"

#include <QByteArray>
#include <QList>
#include <QHash>
#include <QMap>
#include <QSet>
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
        QList<HostRecord> sites; // each record's chromosome, position, id and alleles (whole when asked for)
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

    // The alleles of the records read at one position, kept from the first
    // batch on once asked for (before the first take). passed: every record
    // there is read (the reading is past it, or at the end).
    void keepSites();
    // No site is asked for again: those kept are dropped, no more are kept.
    void dropSites();
    struct Site
    {
        bool passed = false;
        QList<QList<QByteArray>> alleles; // in the panel's order
    };
    Site siteAt(const QByteArray& chrom, qint32 pos);
    // Reads up to extraBatches beyond the usual one ahead until the reading is
    // past the position; whether it is.
    bool readPast(const QByteArray& chrom, qint32 pos, int extraBatches);
    // Positions before this one on its chromosome, and other chromosomes
    // given up, are not asked for again.
    void forgetSitesBefore(const QByteArray& chrom, qint32 pos);
    void forgetChromosome(const QByteArray& chrom);

private:
    void readAhead();
    Batch readBatch();
    void noteSites(const QList<HostRecord>& sites, bool last);
    bool passedLocked(const QByteArray& chrom, qint32 pos) const;

    VariantPanel* m_panel;
    int m_recordsPerBatch;
    bool m_wholeRecords;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Batch> m_ready;
    bool m_stopping = false;
    bool m_finished = false; // the thread read the end or an error
    std::thread m_thread;
    int m_extraBatches = 0;
    bool m_keepSites = false;
    // Sites read, per chromosome by position; what the reading has passed.
    QHash<QByteArray, QMap<qint32, QList<QList<QByteArray>>>> m_sites;
    QSet<QByteArray> m_chromsDone;
    QByteArray m_lastChrom;
    qint32 m_lastPos = 0;
    bool m_sitesEnded = false;
};
