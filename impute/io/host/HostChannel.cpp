/*
 * Requests one panel's names and records from the host and keeps the answers for the caller. Each
 * request goes through receive, which writes the control line and then reads one payload; the
 * decoder checks it, and a failed transfer or check ends the process through fail. Records are
 * handed out one at a time, so fetchRecords must have returned true before each takeRecord.
 */
#include "impute/io/host/HostChannel.h"

#include "impute/io/host/ControlLines.h"
#include "impute/io/host/SocketReader.h"
#include "impute/io/model/SampleRegistry.h"
#include "impute/io/model/SampleSet.h"

namespace {

const QString readSamplesKey = QStringLiteral("READ_SAMPLES");
const QString readPedigreeKey = QStringLiteral("READ_PEDIGREE");
const QString readRecordsKey = QStringLiteral("READ_RECORDS");

}  // namespace

HostChannel::HostChannel(const QString& path, int port, QIODevice* device,
                         bool keepRecordsWithoutAlleles, bool missingAllelesAllowed)
    : m_decoder(path, keepRecordsWithoutAlleles, missingAllelesAllowed), m_port(port), m_device(device)
{
}

void HostChannel::fail(const QString& message) const
{
    exitWithError(m_device, message);
}

// The request line is written before the reader for the answer is made. The storage passed in is
// handed to that reader, which lets fetchRecords recycle the previous payload's allocation.
QByteArray HostChannel::receive(const QString& key, QByteArray&& storage)
{
    sendControlLine(m_device, key, path());
    SocketReader reader(m_port);
    reader.reuse(std::move(storage));
    QString error;
    const QByteArray payload = receivePayload(reader, &error);
    if (!error.isEmpty())
        fail(QStringLiteral("%1 transfer for %2 failed: %3").arg(key, path(), error));
    return payload;
}

bool HostChannel::readSamples()
{
    if (!readNames(readSamplesKey, 1))
        return false;
    sendDebug(m_device, QStringLiteral("Received %1 samples").arg(count()));
    return true;
}

bool HostChannel::readPedigree()
{
    if (!readNames(readPedigreeKey, 3))
        return false;
    sendDebug(m_device, QStringLiteral("Received %1 sample/father/mother triples").arg(count()));
    return true;
}

bool HostChannel::readNames(const QString& key, int namesPerEntry)
{
    QString error;
    if (!m_decoder.decodeNames(receive(key), key, namesPerEntry, &error))
        fail(error);
    return count() > 0;
}

void HostChannel::addPedigreeSamples(SampleSet& samples) const
{
    const QList<QByteArray>& names = sampleNames();
    // The parent lists are empty when the names came from READ_SAMPLES, so a missing entry falls
    // back to "?".
    for (int i = 0; i < count() && i < names.size(); ++i)
        samples.addWithParents(SampleRegistry::parentIndex(names.at(i)),
                               SampleRegistry::parentIndex(fatherNames().value(i, "?")),
                               SampleRegistry::parentIndex(motherNames().value(i, "?")));
}

bool HostChannel::fetchRecords()
{
    // A batch whose records were all dropped does not end the panel: only a
    // count of 0 does.
    while (m_next == m_starts.size()) {
        qint32 n = 0;
        QString error;
        m_payload = receive(readRecordsKey, std::move(m_payload));
        m_next = 0;
        if (!m_decoder.scanRecords(m_payload, &n, &m_starts, &error))
            fail(error);
        // n includes dropped records: with n = 5 and all five dropped, m_starts is empty and the
        // loop asks again. After n = 0 the queue stays empty, so a further call would send a new
        // request.
        if (n == 0) {
            m_payload = QByteArray();
            return false;
        }
    }
    return true;
}

StreamRecord HostChannel::takeRecord()
{
    Q_ASSERT(m_next < m_starts.size());
    if (m_next == m_starts.size())
        return StreamRecord();
    // Records hold copies of what they read, so the payload's room is free
    // again once the last of them is taken.
    return HostPayloadDecoder::recordAt(m_payload, m_starts.at(m_next++));
}
