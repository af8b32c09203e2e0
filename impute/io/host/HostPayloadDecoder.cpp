/*
 * Turns the host's name and record payloads into checked data for one panel. decodeNames comes
 * first in practice, because the number of names it stores becomes the vector length that
 * checkRecord demands of later records. scanRecords reads through a whole payload, checks each
 * record it keeps and lists its start offset; recordAt then reads a single record again from such
 * an offset. Failures return false with a message and leave the decision to the caller.
 */
#include "impute/io/host/HostPayloadDecoder.h"

#include "impute/io/host/PayloadReader.h"

#include <QSet>

namespace {

// The most a VCF/BCF record holds, and the most whose genotype count still
// fits the model's int.
constexpr int maxAlleles = 65535;

// Chromosome and position: what the host's user can find in the panel file.
QString recordLabel(const StreamRecord& record)
{
    return QStringLiteral("%1:%2").arg(QString::fromUtf8(record.chrom)).arg(record.pos);
}

QString text(const QByteArray& bytes)
{
    return QString::fromUtf8(bytes);
}

}  // namespace

HostPayloadDecoder::HostPayloadDecoder(const QString& path, bool keepRecordsWithoutAlleles,
                                       bool missingAllelesAllowed)
    : m_path(path),
      m_keepRecordsWithoutAlleles(keepRecordsWithoutAlleles),
      m_missingAllelesAllowed(missingAllelesAllowed)
{
}

// Names gather in local lists and reach the members only after the last entry has passed, so a
// failed payload leaves the earlier names in force. namesPerEntry must not exceed 3, the size of
// the array each entry is read into.
bool HostPayloadDecoder::decodeNames(const QByteArray& payload, const QString& key, int namesPerEntry,
                                     QString* error)
{
    PayloadReader reader(payload);
    qint32 count = 0;
    if (!reader.readInt32(&count)) {
        *error = QStringLiteral("The %1 payload for %2 is incomplete: it has no count").arg(key, m_path);
        return false;
    }
    if (count < 0) {
        *error = QStringLiteral("The host sent a negative sample count (%1) for %2").arg(count).arg(m_path);
        return false;
    }
    // No reservation from the count: a short payload fails at its end.
    QList<QByteArray> samples, fathers, mothers;
    QSet<QByteArray> seen;
    for (qint32 i = 0; i < count; ++i) {
        QByteArray names[3];
        for (int k = 0; k < namesPerEntry; ++k) {
            if (!reader.readByteArray(&names[k])) {
                *error = QStringLiteral("The %1 payload for %2 is incomplete: it ended after %3 of its "
                                        "%4 entries")
                             .arg(key, m_path)
                             .arg(i)
                             .arg(count);
                return false;
            }
        }
        const QByteArray& sample = names[0];
        // "?" stands for an absent parent, so it is accepted as a father or mother but cannot name
        // the child itself.
        if (namesPerEntry == 3 && sample == "?") {
            *error = QStringLiteral("Pedigree entry %1 for %2 names the child \"?\"").arg(i + 1).arg(m_path);
            return false;
        }
        // Only the first name of an entry has to be unique; the same father or mother may appear
        // in many entries.
        if (seen.contains(sample)) {
            *error = QStringLiteral("Duplicate sample name %1 from the host for %2").arg(text(sample), m_path);
            return false;
        }
        seen.insert(sample);
        samples.append(sample);
        if (namesPerEntry == 3) {
            fathers.append(names[1]);
            mothers.append(names[2]);
        }
    }
    m_count = count;
    m_sampleNames = samples;
    m_fatherNames = fathers;
    m_motherNames = mothers;
    // An empty answer clears the names but keeps the earlier vector length, or -1 if there was
    // none. After 100 names, later records must still carry vectors of 100.
    if (count > 0)
        m_sampleCount = count;
    return true;
}

// The whole payload is scanned before the first record is made, so a bad record near the end
// leaves the list empty rather than half filled. The price is that each kept record is read twice.
bool HostPayloadDecoder::decodeRecords(const QByteArray& payload, qint32* count,
                                       QList<StreamRecord>* records, QString* error) const
{
    records->clear();
    QVector<int> starts;
    if (!scanRecords(payload, count, &starts, error))
        return false;
    for (int start : qAsConst(starts))
        records->append(recordAt(payload, start));
    return true;
}

namespace {

// Reads the fields in the order the payload carries them and stops at the first that fails. placed
// tells whether chromosome and position were both read, and so whether a message can name the
// record.
bool readRecord(PayloadReader& reader, StreamRecord* record, bool* placed)
{
    *placed = reader.readByteArray(&record->chrom) && reader.readInt32(&record->pos);
    return *placed && reader.readByteArray(&record->id) && reader.readByteArrayList(&record->alleles)
        && reader.readIntVector(&record->allele1) && reader.readIntVector(&record->allele2)
        && reader.readBoolVector(&record->phased);
}

}  // namespace

bool HostPayloadDecoder::scanRecords(const QByteArray& payload, qint32* count, QVector<int>* starts,
                                     QString* error) const
{
    starts->clear();
    PayloadReader reader(payload);
    if (!reader.readInt32(count)) {
        *error = QStringLiteral("The READ_RECORDS payload for %1 is incomplete: it has no count").arg(m_path);
        return false;
    }
    if (*count < 0) {
        *error = QStringLiteral("The host sent a negative record count (%1) for %2").arg(*count).arg(m_path);
        return false;
    }
    // One record's room, used again for every record checked.
    StreamRecord record;
    for (qint32 i = 0; i < *count; ++i) {
        // The offset is taken before the read, as recordAt needs the record's first byte; the
        // first record starts at 4, just after the count.
        const int start = int(reader.offset());
        // The shared record may still hold fields of the previous one when a read fails early;
        // this flag keeps that old position out of the message.
        bool placed = false;
        if (!readRecord(reader, &record, &placed)) {
            const QString where = placed ? QStringLiteral(" (at %1)").arg(recordLabel(record)) : QString();
            *error = QStringLiteral("The READ_RECORDS payload for %1 is incomplete: record %2 of %3%4 is "
                                    "cut short")
                         .arg(m_path)
                         .arg(i + 1)
                         .arg(*count)
                         .arg(where);
            starts->clear();
            return false;
        }
        // This test has to follow the read, because reading a record is what moves the reader to
        // the next one. A dropped record skips checkRecord but still counts in *count.
        if (!m_keepRecordsWithoutAlleles && record.alleles.isEmpty())
            continue;
        if (!checkRecord(record, error)) {
            starts->clear();
            return false;
        }
        starts->append(start);
    }
    return true;
}

StreamRecord HostPayloadDecoder::recordAt(const QByteArray& payload, int start)
{
    // The outcome of the read is not examined here, so start must come from a successful
    // scanRecords on this same payload.
    PayloadReader reader(payload, start);
    StreamRecord record;
    bool placed = false;
    readRecord(reader, &record, &placed);
    return record;
}

bool HostPayloadDecoder::checkRecord(const StreamRecord& record, QString* error) const
{
    // Before any names have arrived the count is -1 and the vector lengths go unchecked.
    if (m_sampleCount >= 0) {
        const struct {
            int size;
            const char* what;
        } vectors[] = {{record.allele1.size(), "first alleles"},
                       {record.allele2.size(), "second alleles"},
                       {record.phased.size(), "phase flags"}};
        for (const auto& vector : vectors) {
            if (vector.size != m_sampleCount) {
                *error = QStringLiteral("Record %1 from %2 has %3 %4 but the panel has %5 samples")
                             .arg(recordLabel(record), m_path)
                             .arg(vector.size)
                             .arg(QLatin1String(vector.what))
                             .arg(m_sampleCount);
                return false;
            }
        }
    }
    if (record.alleles.size() > maxAlleles) {
        *error = QStringLiteral("Record %1 from %2 has %3 alleles; at most %4 can be carried")
                     .arg(recordLabel(record), m_path)
                     .arg(record.alleles.size())
                     .arg(maxAlleles);
        return false;
    }
    // A record without alleles reads as allele 0 everywhere.
    const int maxCode = qMax(record.alleles.size(), 1) - 1;
    // With 3 alleles the accepted codes are -1 to 2, or 0 to 2 when missing alleles are refused.
    // With no alleles maxCode is 0.
    const int minCode = m_missingAllelesAllowed ? -1 : 0;
    // Both sizes bound the loop, since the two vectors may differ in length while no sample count
    // is known.
    for (int s = 0; s < record.allele1.size() && s < record.allele2.size(); ++s) {
        for (int code : {record.allele1.at(s), record.allele2.at(s)}) {
            if (code >= minCode && code <= maxCode)
                continue;
            const QString sample = text(m_sampleNames.value(s));
            // A code of -1 gets this far only when missing alleles are refused; otherwise minCode
            // has let it pass.
            if (code == -1)
                *error = QStringLiteral("Reference record %1 from %2 has a missing allele for sample %3")
                             .arg(recordLabel(record), m_path, sample);
            else
                *error = QStringLiteral("Record %1 from %2 has allele code %3 for sample %4 but %5 alleles")
                             .arg(recordLabel(record), m_path)
                             .arg(code)
                             .arg(sample)
                             .arg(record.alleles.size());
            return false;
        }
    }
    return true;
}
