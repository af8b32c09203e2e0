/*
 * Keeps one decoded reference record ahead of the window code. The constructor reads the sample
 * names before it asks for records, because each record is built over that sample set. advance
 * then replaces the head until the records run out, and a record that cannot be decoded ends the
 * process.
 */
#include "impute/io/streams/StreamRefDataReader.h"

#include "impute/io/host/ControlLines.h"
#include "impute/io/model/SampleRegistry.h"

StreamRefDataReader::StreamRefDataReader(int port, QIODevice* controlDevice,
                                         const QString& refFilePath)
    : m_device(controlDevice),
      m_channel(refFilePath, port, controlDevice, false, false)
{
    if (!m_channel.readSamples())
        exitWithError(m_device, QStringLiteral("Expected sample names"));
    for (const QByteArray& name : m_channel.sampleNames())
        m_samples.add(SampleRegistry::indexOf(name));
    m_hasHead = m_channel.fetchRecords();
    if (m_hasHead)
        loadHead();
}

void StreamRefDataReader::advance()
{
    // An exhausted panel keeps its last head but never offers it again.
    m_hasHead = m_hasHead && m_channel.fetchRecords();
    if (m_hasHead)
        loadHead();
}

void StreamRefDataReader::loadHead()
{
    RefRecord record(m_samples);
    QString error;
    if (!record.fromStreamRecord(m_channel.takeRecord(), &error))
        exitWithError(m_device, error);
    m_head = record;
}
