#include "impute/io/host/SocketReader.h"

#include "impute/io/host/HostSocket.h"

#include <QEventLoop>

#include <limits>

namespace {

const qint64 SocketReadBufferBytes = 16 * 1024;

}  // namespace

SocketReader::SocketReader(int port) : m_port(port) {}

void SocketReader::reuse(QByteArray&& storage)
{
    m_received = std::move(storage);
    // Emptied in place while not shared: the reserved room stays.
    m_received.resize(0);
}

// Reads straight into the payload, which grows by doubling: no array per
// read and no second copy through a buffer device (a reference panel's
// records come in payloads of megabytes).
void SocketReader::readBuffer()
{
    if (!m_reading)
        return;
    for (qint64 available = m_socket.bytesAvailable(); available > 0;
         available = m_socket.bytesAvailable()) {
        const qint64 size = m_received.size();
        const qint64 needed = size + available;
        const qint64 largest = std::numeric_limits<int>::max() - 64;
        if (needed > largest) {
            m_failure = QStringLiteral("the payload is larger than %1 bytes").arg(largest);
            m_finished = true;
            m_socket.abort();
            emit readFinished();
            return;
        }
        if (needed > m_received.capacity())
            m_received.reserve(int(qMin(qMax(needed, 2 * qint64(m_received.capacity())), largest)));
        m_received.resize(int(needed));
        const qint64 got = m_socket.read(m_received.data() + size, available);
        m_received.resize(int(size + qMax<qint64>(got, 0)));
        if (got <= 0)
            break;
    }
}

void SocketReader::socketDisconnected()
{
    m_finished = true;
    emit readFinished();
}

void SocketReader::socketFailed(QAbstractSocket::SocketError error)
{
    // The host's close shows up as an error too; it ends a payload normally.
    if (error != QAbstractSocket::RemoteHostClosedError && m_failure.isEmpty())
        m_failure = m_socket.errorString();
    m_finished = true;
    emit readFinished();
}

QByteArray receivePayload(SocketReader& reader, QString* error)
{
    QTcpSocket& socket = reader.socket();
    reader.startReading();
    // Wired before connecting so that a host that sends and closes at once
    // is not missed.
    QObject::connect(&socket, &QAbstractSocket::readyRead, &reader, &SocketReader::readBuffer);
    QObject::connect(&socket, &QAbstractSocket::disconnected, &reader,
                     &SocketReader::socketDisconnected);
    QObject::connect(&socket, &QAbstractSocket::errorOccurred, &reader,
                     &SocketReader::socketFailed);

    // A bounded socket buffer stays small and warm; the bytes go on into the
    // payload at once.
    socket.setReadBufferSize(SocketReadBufferBytes);
    QString failure;
    if (!connectToHostPort(socket, reader.port(), QIODevice::ReadOnly, &failure)) {
        if (error)
            *error = failure;
        return QByteArray();
    }

    QEventLoop loop;
    QObject::connect(&reader, &SocketReader::readFinished, &loop, &QEventLoop::quit);
    while (!reader.isFinished() && socket.state() != QAbstractSocket::UnconnectedState)
        loop.exec();

    reader.readBuffer();
    if (reader.hasFailed()) {
        if (error)
            *error = QStringLiteral("the connection to the host broke off: %1").arg(reader.failure());
        return QByteArray();
    }
    return reader.received();
}
