#pragma once

#include "impute/io/model/StreamRecord.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVector>

// Decodes the payloads the host sends for one panel and checks them against
// the panel before anything is used: counts, lengths, per-sample vectors,
// allele codes and names. A payload that fails gives the text the worker
// reports and changes nothing.
class HostPayloadDecoder {
public:
    // missingAllelesAllowed is false for a reference panel, whose records
    // must be complete.
    HostPayloadDecoder(const QString& path, bool keepRecordsWithoutAlleles, bool missingAllelesAllowed);

    // A READ_SAMPLES (one name per entry) or READ_PEDIGREE (child, father,
    // mother) payload under its key. A count of 0 is no failure; the names
    // are then empty.
    bool decodeNames(const QByteArray& payload, const QString& key, int namesPerEntry, QString* error);
    // One READ_RECORDS payload: its count (0 ends the panel) and the records
    // kept (without alleles only when such records are kept).
    bool decodeRecords(const QByteArray& payload, qint32* count, QList<StreamRecord>* records,
                       QString* error) const;
    // The same checks, keeping where each kept record starts: the records
    // are then made one at a time by recordAt, not a payload's worth at once
    // (megabytes of per-sample vectors that the heap grows for and gives back).
    bool scanRecords(const QByteArray& payload, qint32* count, QVector<int>* starts, QString* error) const;
    // The record starting at a place scanRecords listed in this payload.
    static StreamRecord recordAt(const QByteArray& payload, int start);

    qint32 count() const { return m_count; }
    const QString& path() const { return m_path; }
    const QList<QByteArray>& sampleNames() const { return m_sampleNames; }
    const QList<QByteArray>& fatherNames() const { return m_fatherNames; }
    const QList<QByteArray>& motherNames() const { return m_motherNames; }
    bool keepRecordsWithoutAlleles() const { return m_keepRecordsWithoutAlleles; }

private:
    bool checkRecord(const StreamRecord& record, QString* error) const;

    QString m_path;
    bool m_keepRecordsWithoutAlleles;
    bool m_missingAllelesAllowed;
    qint32 m_count = 0;
    // Per-sample vector length of every record: the number of names
    // received, -1 before any.
    int m_sampleCount = -1;
    QList<QByteArray> m_sampleNames;
    QList<QByteArray> m_fatherNames;
    QList<QByteArray> m_motherNames;
};
