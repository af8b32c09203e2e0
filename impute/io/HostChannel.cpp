/*
 * Requests a panel's names and records from the host and checks them before handing them on. A
 * request writes a control line and then reads one payload, which PayloadReader takes apart field
 * by field. Names must be read before records, because their number becomes the vector length that
 * records are checked against. fetchRecords() fills a queue that takeRecord() empties one record
 * at a time. Bad data leaves through fail(), which does not return, so code after a check can rely
 * on it.
 */
#include "impute/io/HostChannel.h"

#include "impute/io/ControlLines.h"
#include "impute/io/PayloadReader.h"
#include "impute/io/SampleRegistry.h"
#include "impute/io/SampleSet.h"
#include "impute/io/SocketReader.h"

#include <QSet>

namespace {

const QString readSamplesKey = QStringLiteral("READ_SAMPLES");
const QString readPedigreeKey = QStringLiteral("READ_PEDIGREE");
const QString readRecordsKey = QStringLiteral("READ_RECORDS");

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

HostChannel::HostChannel(const QString& path, int port, QIODevice* device,
                         bool keepRecordsWithoutAlleles, bool missingAllelesAllowed)
    : m_path(path),
      m_port(port),
      m_device(device),
      m_keepRecordsWithoutAlleles(keepRecordsWithoutAlleles),
      m_missingAllelesAllowed(missingAllelesAllowed)
{
}

void HostChannel::fail(const QString& message) const
{
    exitWithError(m_device, message);
}

QByteArray HostChannel::receive(const QString& key)
{
    // The request goes out before the reader connects, as it tells the host which payload is
    // wanted and for which panel.
    sendControlLine(m_device, key, m_path);
    SocketReader reader(m_port);
    QString error;
    const QByteArray payload = receivePayload(reader, &error);
    // An empty payload is no transfer error; it fails later, when its count cannot be read.
    if (!error.isEmpty())
        fail(QStringLiteral("%1 transfer for %2 failed: %3").arg(key, m_path, error));
    return payload;
}

bool HostChannel::readSamples()
{
    if (!readNames(readSamplesKey, 1))
        return false;
    sendDebug(m_device, QStringLiteral("Received %1 samples").arg(m_count));
    return true;
}

bool HostChannel::readPedigree()
{
    if (!readNames(readPedigreeKey, 3))
        return false;
    sendDebug(m_device, QStringLiteral("Received %1 sample/father/mother triples").arg(m_count));
    return true;
}

// The payload is a count followed by that many entries of one name (samples) or three (child,
// father, mother). A count of 0 clears the name lists and returns false, but leaves m_sampleCount
// as it was.
bool HostChannel::readNames(const QString& key, int namesPerEntry)
{
    PayloadReader reader(receive(key));
    if (!reader.readInt32(&m_count))
        fail(QStringLiteral("The %1 payload for %2 is incomplete: it has no count").arg(key, m_path));
    if (m_count < 0)
        fail(QStringLiteral("The host sent a negative sample count (%1) for %2").arg(m_count).arg(m_path));
    m_sampleNames.clear();
    m_fatherNames.clear();
    m_motherNames.clear();
    if (m_count == 0)
        return false;

    // No reservation from the count: a short payload fails at its end.
    QSet<QByteArray> seen;
    for (qint32 i = 0; i < m_count; ++i) {
        QByteArray names[3];
        for (int k = 0; k < namesPerEntry; ++k) {
            if (!reader.readByteArray(&names[k]))
                fail(QStringLiteral("The %1 payload for %2 is incomplete: it ended after %3 of its "
                                    "%4 entries")
                         .arg(key, m_path)
                         .arg(i)
                         .arg(m_count));
        }
        const QByteArray& sample = names[0];
        // "?" means no parent, so a child of that name could not be told from an absent one. The
        // father and mother may be "?".
        if (namesPerEntry == 3 && sample == "?")
            fail(QStringLiteral("Pedigree entry %1 for %2 names the child \"?\"").arg(i + 1).arg(m_path));
        // Just the first name of an entry has to be unique; a parent may appear in many entries.
        if (seen.contains(sample))
            fail(QStringLiteral("Duplicate sample name %1 from the host for %2").arg(text(sample), m_path));
        seen.insert(sample);
        m_sampleNames.append(sample);
        if (namesPerEntry == 3) {
            m_fatherNames.append(names[1]);
            m_motherNames.append(names[2]);
        }
    }
    // fetchRecords() reuses m_count for its batch sizes, so the number of samples is kept
    // separately for checkRecord().
    m_sampleCount = m_count;
    return true;
}

// Call this before fetchRecords(), which overwrites the m_count that bounds this loop. If only
// plain sample names were read, the parent lists are empty and both parents default to "?".
void HostChannel::addPedigreeSamples(SampleSet& samples) const
{
    for (int i = 0; i < m_count && i < m_sampleNames.size(); ++i)
        samples.addWithParents(SampleRegistry::parentIndex(m_sampleNames.at(i)),
                               SampleRegistry::parentIndex(m_fatherNames.value(i, "?")),
                               SampleRegistry::parentIndex(m_motherNames.value(i, "?")));
}

bool HostChannel::fetchRecords()
{
    // A batch whose records were all dropped does not end the panel: only a
    // count of 0 does.
    while (m_queue.isEmpty()) {
        PayloadReader reader(receive(readRecordsKey));
        if (!reader.readInt32(&m_count))
            fail(QStringLiteral("The READ_RECORDS payload for %1 is incomplete: it has no count")
                     .arg(m_path));
        if (m_count < 0)
            fail(QStringLiteral("The host sent a negative record count (%1) for %2")
                     .arg(m_count)
                     .arg(m_path));
        // The end is not remembered: another call with an empty queue would send a new request.
        if (m_count == 0)
            return false;
        for (qint32 i = 0; i < m_count; ++i) {
            StreamRecord record;
            // A dropped record has still been read to its end, so the reader stands at the start
            // of the next one.
            if (!readRecord(reader, i, &record))
                continue;
            checkRecord(record);
            m_queue.append(record);
        }
    }
    return true;
}

// Reads the fields in payload order; && stops at the first that is cut short, which ends the
// process. The result therefore says only whether to keep a complete record: false means that it
// has no alleles and such records are not wanted.
bool HostChannel::readRecord(PayloadReader& reader, int index, StreamRecord* record) const
{
    // Kept apart from the other fields so that the error names a position only when both parts of
    // it arrived.
    const bool placed = reader.readByteArray(&record->chrom) && reader.readInt32(&record->pos);
    const bool complete = placed && reader.readByteArray(&record->id)
        && reader.readByteArrayList(&record->alleles) && reader.readIntVector(&record->allele1)
        && reader.readIntVector(&record->allele2) && reader.readBoolVector(&record->phased);
    if (!complete) {
        const QString where = placed ? QStringLiteral(" (at %1)").arg(recordLabel(*record)) : QString();
        fail(QStringLiteral("The READ_RECORDS payload for %1 is incomplete: record %2 of %3%4 is "
                            "cut short")
                 .arg(m_path)
                 .arg(index + 1)
                 .arg(m_count)
                 .arg(where));
    }
    return m_keepRecordsWithoutAlleles || !record->alleles.isEmpty();
}

void HostChannel::checkRecord(const StreamRecord& record) const
{
    // Before any names are received the expected length is unknown (-1), and just the allele codes
    // are checked.
    if (m_sampleCount >= 0) {
        const struct {
            int size;
            const char* what;
        } vectors[] = {{record.allele1.size(), "first alleles"},
                       {record.allele2.size(), "second alleles"},
                       {record.phased.size(), "phase flags"}};
        for (const auto& vector : vectors) {
            if (vector.size != m_sampleCount)
                fail(QStringLiteral("Record %1 from %2 has %3 %4 but the panel has %5 samples")
                         .arg(recordLabel(record), m_path)
                         .arg(vector.size)
                         .arg(QLatin1String(vector.what))
                         .arg(m_sampleCount));
        }
    }
    // A record without alleles reads as allele 0 everywhere.
    const int maxCode = qMax(record.alleles.size(), 1) - 1;
    // Three alleles allow codes 0 to 2, and no alleles allow just 0; -1, a missing allele, is
    // accepted in addition where the panel permits it.
    const int minCode = m_missingAllelesAllowed ? -1 : 0;
    for (int s = 0; s < record.allele1.size() && s < record.allele2.size(); ++s) {
        for (int code : {record.allele1.at(s), record.allele2.at(s)}) {
            if (code >= minCode && code <= maxCode)
                continue;
            const QString sample = text(m_sampleNames.value(s));
            // Code -1 gets this far only if missing alleles are forbidden, so it has its own
            // message. Others, such as -2, or 3 with three alleles, get the general one.
            if (code == -1)
                fail(QStringLiteral("Reference record %1 from %2 has a missing allele for sample %3")
                         .arg(recordLabel(record), m_path, sample));
            fail(QStringLiteral("Record %1 from %2 has allele code %3 for sample %4 but %5 alleles")
                     .arg(recordLabel(record), m_path)
                     .arg(code)
                     .arg(sample)
                     .arg(record.alleles.size()));
        }
    }
}

StreamRecord HostChannel::takeRecord()
{
    Q_ASSERT(!m_queue.isEmpty());
    // Where assertions are compiled out, an empty queue yields a default record instead of an
    // invalid access.
    return m_queue.isEmpty() ? StreamRecord() : m_queue.takeFirst();
}
