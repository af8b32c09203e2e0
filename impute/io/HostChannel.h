#pragma once

#include "impute/io/StreamRecord.h"

#include <QByteArray>
#include <QList>
#include <QString>

class PayloadReader;
class QIODevice;
class SampleSet;

// The requests of one panel to the host: each asks with a control line and
// receives one payload on a new connection. A broken transfer or data that
// does not fit the panel ends the process with an "ERROR" line.
class HostChannel {
public:
    // missingAllelesAllowed is false for a reference panel, whose records
    // must be complete.
    HostChannel(const QString& path, int port, QIODevice* device, bool keepRecordsWithoutAlleles,
                bool missingAllelesAllowed = true);

    // False when the host sends no names; the caller reports it.
    bool readSamples();
    // False when the host sends no triples.
    bool readPedigree();
    // Appends the pedigree's samples with their parents ("?" is no parent).
    void addPedigreeSamples(SampleSet& samples) const;
    // True when a record is queued, asking the host for more only when the
    // queue is empty; false when the panel has no further records.
    bool fetchRecords();
    // The first queued record; the queue must not be empty.
    StreamRecord takeRecord();

    int count() const { return m_count; }
    const QString& path() const { return m_path; }
    const QList<QByteArray>& sampleNames() const { return m_sampleNames; }
    const QList<QByteArray>& fatherNames() const { return m_fatherNames; }
    const QList<QByteArray>& motherNames() const { return m_motherNames; }
    int queuedRecords() const { return m_queue.size(); }
    bool keepRecordsWithoutAlleles() const { return m_keepRecordsWithoutAlleles; }

private:
    QByteArray receive(const QString& key);
    bool readNames(const QString& key, int namesPerEntry);
    bool readRecord(PayloadReader& reader, int index, StreamRecord* record) const;
    void checkRecord(const StreamRecord& record) const;
    [[noreturn]] void fail(const QString& message) const;

    QString m_path;
    int m_port;
    QIODevice* m_device;
    bool m_keepRecordsWithoutAlleles;
    bool m_missingAllelesAllowed;
    qint32 m_count = 0;
    // Per-sample vector length of every record: the number of names
    // received, -1 before any.
    int m_sampleCount = -1;
    QList<QByteArray> m_sampleNames;
    QList<QByteArray> m_fatherNames;
    QList<QByteArray> m_motherNames;
    QList<StreamRecord> m_queue;
};
