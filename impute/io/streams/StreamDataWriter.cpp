/*
 * Serialises a window into a memory buffer and passes it to the socket in parts. A matched marker
 * needs beginMarker, then its samples, then writeMarker; the sample fields collect in a side array
 * and enter the stream only at that last call. m_partSent tells the first part, which opens the
 * connection, from later ones. endWindow sends the remainder as the last part, even when the
 * buffer is empty by then.
 */
#include "impute/io/streams/StreamDataWriter.h"

#include "impute/io/host/ControlLines.h"
#include "impute/io/host/HostSocket.h"
#include "impute/io/host/SocketWriter.h"
#include "impute/io/model/ChromosomeRegistry.h"
#include "impute/io/streams/StreamTargetDataReader.h"

#include <QtEndian>

StreamDataWriter::StreamDataWriter(int port, QIODevice* controlDevice, const SampleSet& samples,
                                   StreamTargetDataReader* targetReader)
    : ImputeDataWriter(samples), m_port(port), m_control(controlDevice),
      m_targetReader(targetReader)
{
}

StreamDataWriter::~StreamDataWriter() = default;

void StreamDataWriter::initialize() {}

void StreamDataWriter::finalize()
{
    m_held.waitForAll();
}

void StreamDataWriter::beginWindow(int n)
{
    sendDebug(m_control, QStringLiteral("Init window %1").arg(n));
    sendControlKey(m_control, QStringLiteral("WRITE_RECORDS"));
    if (!m_buffer.isOpen()) {
        // Reserved, so emptying it after each part keeps the allocation.
        m_buffer.buffer().reserve(SendSliceBytes + (SendSliceBytes >> 4));
        m_buffer.open(QIODevice::WriteOnly);
        m_stream.setDevice(&m_buffer);
        m_stream.setByteOrder(QDataStream::LittleEndian);
    }
    // The buffer is emptied but stays open, so the stream set up in the first window keeps its
    // device; the seek brings the write position back in line with the new size.
    m_buffer.buffer().resize(0);
    m_buffer.seek(0);
    m_sampleFields.reserve(16 * samples().size());
    m_partSent = false;
    m_stream << qint32(n);
}

void StreamDataWriter::beginMarker()
{
    m_stream << true;
}

// The bytes QDataStream writes for two qint32 and, with probabilities, a float
// at double precision, gathered per marker: one device write per marker
// instead of two or three per sample.
void StreamDataWriter::writeSample()
{
    const int size = m_sampleFields.size();
    // Two 4-byte alleles take 8 bytes and an 8-byte probability makes 16, so three samples with
    // probabilities start at offsets 0, 16 and 32.
    const int fieldBytes = writesProbabilities() ? 16 : 8;
    m_sampleFields.resize(size + fieldBytes);
    char* field = m_sampleFields.data() + size;
    qToLittleEndian<qint32>(allele1(), field);
    qToLittleEndian<qint32>(allele2(), field + 4);
    // The cast to float rounds first, so the eight bytes carry only a float's precision.
    if (writesProbabilities())
        qToLittleEndian<double>(double(float(calledGenotypeProb())), field + 8);
}

void StreamDataWriter::writeMarker()
{
    m_stream.writeRawData(m_sampleFields.constData(), m_sampleFields.size());
    m_sampleFields.resize(0);
    writeMarkerDescription(currentMarker());
    if (writesProbabilities())
        m_stream << squaredCorrelation() << varianceRatio();
    m_stream << currentMarkerImputed();
    sendIfFull();
}

void StreamDataWriter::writeUnmatched()
{
    // False marks an entry without sample fields, where beginMarker writes true. The oldest held
    // marker is used up here.
    m_stream << false;
    writeMarkerDescription(m_targetReader->takeHeldMarker());
    sendIfFull();
}

void StreamDataWriter::writeFamilyCounts(const QVector<int>& counts)
{
    for (int count : counts)
        m_stream << qint32(count);
    sendIfFull();
}

void StreamDataWriter::endWindow()
{
    sendBuffered(true);
}

void StreamDataWriter::sendIfFull()
{
    // Tested only between complete entries, so a part can exceed SendSliceBytes by some of the
    // last entry.
    if (m_buffer.buffer().size() >= SendSliceBytes)
        sendBuffered(false);
}

void StreamDataWriter::sendBuffered(bool last)
{
    send(m_buffer.buffer(), !m_partSent, last);
    m_partSent = true;
    m_buffer.buffer().resize(0);
    m_buffer.seek(0);
}

void StreamDataWriter::send(const QByteArray& part, bool first, bool last)
{
    QString error;
    if (first) {
        // One socket serves successive windows, so a state left by the previous window is cleared
        // before connecting again.
        if (m_socket.state() != QAbstractSocket::UnconnectedState)
            m_socket.abort();
        if (!connectToHostPort(m_socket, m_port, QIODevice::WriteOnly, &error))
            exitWithError(m_control, error);
    }
    // The writer lives for this one call; Qt drops the signal connection when it is destroyed, so
    // parts do not pile up connections.
    SocketWriter writer(&m_socket);
    QObject::connect(&m_socket, &QAbstractSocket::bytesWritten, &writer, &SocketWriter::markWritten);
    if (!sendPayload(writer, part, &error))
        exitWithError(m_control, error);
    if (last)
        m_held.hold(m_socket);
}

void StreamDataWriter::writeMarkerDescription(const Marker& marker)
{
    m_stream << ChromosomeRegistry::name(marker.chromosome()) << qint32(marker.position())
             << marker.id() << qint32(marker.nAlleles());
    for (const QByteArray& allele : marker.alleles())
        m_stream << allele;
}
