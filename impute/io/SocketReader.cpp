/*
 * Receives one payload from the host: all bytes up to the close of the connection.
 * receivePayload() connects the socket's signals to the reader, whose slots collect the bytes, and
 * waits in a local event loop until the reader has finished. A failure gives an empty result and a
 * message in `error`.
 */
#include "impute/io/SocketReader.h"

#include "impute/io/HostSocket.h"

#include <QEventLoop>

SocketReader::SocketReader(int port) : m_port(port) {}

void SocketReader::readBuffer()
{
    if (m_buffer.isOpen())
        m_buffer.write(m_socket.readAll());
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
    // The flag is set as well as the signal sent, since the signal is lost if no loop is listening
    // yet.
    m_finished = true;
    emit readFinished();
}

QByteArray receivePayload(SocketReader& reader, QString* error)
{
    QTcpSocket& socket = reader.socket();
    reader.buffer().open(QIODevice::WriteOnly);
    // Wired before connecting so that a host that sends and closes at once
    // is not missed.
    QObject::connect(&socket, &QAbstractSocket::readyRead, &reader, &SocketReader::readBuffer);
    QObject::connect(&socket, &QAbstractSocket::disconnected, &reader,
                     &SocketReader::socketDisconnected);
    QObject::connect(&socket, &QAbstractSocket::errorOccurred, &reader,
                     &SocketReader::socketFailed);

    QString failure;
    if (!connectToHostPort(socket, reader.port(), QIODevice::ReadOnly, &failure)) {
        reader.buffer().close();
        if (error)
            *error = failure;
        return QByteArray();
    }

    QEventLoop loop;
    QObject::connect(&reader, &SocketReader::readFinished, &loop, &QEventLoop::quit);
    // The connection may have ended before quit() was wired to the loop; entering it then could
    // wait for a signal that has already passed.
    while (!reader.isFinished() && socket.state() != QAbstractSocket::UnconnectedState)
        loop.exec();

    // Picks up bytes still held by the socket, which must happen before the buffer closes because
    // readBuffer() ignores a closed one.
    reader.readBuffer();
    reader.buffer().close();
    // A partial payload is discarded so that it cannot pass for a complete one.
    if (reader.hasFailed()) {
        if (error)
            *error = QStringLiteral("the connection to the host broke off: %1").arg(reader.failure());
        return QByteArray();
    }
    return reader.buffer().data();
}
