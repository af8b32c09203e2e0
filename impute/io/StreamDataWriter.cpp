/*
 * Collects an output window in memory and sends it as one payload when the window ends.
 * beginWindow() must come first, as it resets the buffer and attaches the stream that the write
 * methods append to; endWindow() detaches it and sends. The order of the calls is the order of the
 * bytes, so changing either changes the format.
 */
#include "impute/io/StreamDataWriter.h"

#include "impute/io/ChromosomeRegistry.h"
#include "impute/io/ControlLines.h"
#include "impute/io/HostSocket.h"
#include "impute/io/SocketWriter.h"
#include "impute/io/StreamTargetDataReader.h"

StreamDataWriter::StreamDataWriter(int port, QIODevice* controlDevice, const SampleSet& samples,
                                   StreamTargetDataReader* targetReader)
    : ImputeDataWriter(samples), m_port(port), m_control(controlDevice),
      m_targetReader(targetReader)
{
}

StreamDataWriter::~StreamDataWriter() = default;

void StreamDataWriter::initialize() {}

void StreamDataWriter::finalize() {}

void StreamDataWriter::beginWindow(int n)
{
    sendDebug(m_control, QStringLiteral("Init window %1").arg(n));
    sendControlKey(m_control, QStringLiteral("WRITE_RECORDS"));
    // QBuffer ignores setData() while it is open, so it is closed first.
    m_buffer.close();
    m_buffer.setData(QByteArray());
    m_buffer.open(QIODevice::WriteOnly | QIODevice::Truncate);
    m_stream.setDevice(&m_buffer);
    // QDataStream is big-endian by default.
    m_stream.setByteOrder(QDataStream::LittleEndian);
    m_stream << qint32(n);
}

void StreamDataWriter::beginMarker()
{
    m_stream << true;
}

void StreamDataWriter::writeSample()
{
    m_stream << qint32(allele1()) << qint32(allele2());
    // At the stream's double precision a float goes out as 8 bytes.
    if (writesProbabilities())
        m_stream << float(calledGenotypeProb());
}

void StreamDataWriter::writeMarker()
{
    writeMarkerDescription(currentMarker());
    if (writesProbabilities())
        m_stream << squaredCorrelation() << varianceRatio();
    m_stream << currentMarkerImputed();
}

void StreamDataWriter::writeUnmatched()
{
    // Stands where beginMarker() puts true, so the receiver can tell the two kinds of marker
    // apart.
    m_stream << false;
    writeMarkerDescription(m_targetReader->takeHeldMarker());
}

void StreamDataWriter::writeFamilyCounts(const QVector<int>& counts)
{
    for (int count : counts)
        m_stream << qint32(count);
}

void StreamDataWriter::endWindow()
{
    m_stream.setDevice(nullptr);
    m_buffer.close();
    send(m_buffer.data());
}

void StreamDataWriter::send(const QByteArray& bytes)
{
    // The previous window's connection may still be closing, and a new one needs an unconnected
    // socket.
    if (m_socket.state() != QAbstractSocket::UnconnectedState)
        m_socket.abort();
    QString error;
    if (!connectToHostPort(m_socket, m_port, QIODevice::WriteOnly, &error))
        exitWithError(m_control, error);
    SocketWriter writer(&m_socket);
    // Connected before sending so that `writer` hears of the bytes written; the connection ends
    // with this local object.
    QObject::connect(&m_socket, &QAbstractSocket::bytesWritten, &writer, &SocketWriter::markWritten);
    if (!sendPayload(writer, bytes, &error))
        exitWithError(m_control, error);
    m_socket.close();
}

void StreamDataWriter::writeMarkerDescription(const Marker& marker)
{
    // The allele count precedes the alleles to tell the receiver how many follow.
    m_stream << ChromosomeRegistry::name(marker.chromosome()) << qint32(marker.position())
             << marker.id() << qint32(marker.nAlleles());
    for (const QByteArray& allele : marker.alleles())
        m_stream << allele;
}
