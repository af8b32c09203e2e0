#pragma once

#include "impute/io/host/HostPayloadDecoder.h"
#include "impute/io/model/StreamRecord.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVector>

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

    int count() const { return m_decoder.count(); }
    const QString& path() const { return m_decoder.path(); }
    const QList<QByteArray>& sampleNames() const { return m_decoder.sampleNames(); }
    const QList<QByteArray>& fatherNames() const { return m_decoder.fatherNames(); }
    const QList<QByteArray>& motherNames() const { return m_decoder.motherNames(); }
    int queuedRecords() const { return m_starts.size() - m_next; }
    bool keepRecordsWithoutAlleles() const { return m_decoder.keepRecordsWithoutAlleles(); }

private:
    QByteArray receive(const QString& key, QByteArray&& storage = QByteArray());
    bool readNames(const QString& key, int namesPerEntry);
    [[noreturn]] void fail(const QString& message) const;

    HostPayloadDecoder m_decoder;
    int m_port;
    QIODevice* m_device;
    // The last records payload and where its queued records start; its
    // allocation is used again for the next payload until the panel ends:
    // fresh megabytes for every transfer cost more than receiving them.
    QByteArray m_payload;
    QVector<int> m_starts;
    int m_next = 0;
};
