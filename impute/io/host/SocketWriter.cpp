/*
 * Sends a byte array over a connected socket slice by slice, waiting until one slice is confirmed
 * before handing over the next. sendPayload sets the slice's byte count, writes it and runs an
 * event loop until markWritten has counted it down or a failure slot ends the wait. Success and
 * failure share the finished flag and signal; a non-empty failure message tells them apart.
 */
#include "impute/io/host/SocketWriter.h"

#include <QEventLoop>
#include <QTcpSocket>

SocketWriter::SocketWriter(QTcpSocket* socket) : m_socket(socket) {}

void SocketWriter::setRemaining(qint64 bytes)
{
    m_remaining = bytes;
    m_finished = bytes <= 0;
}

void SocketWriter::markWritten(qlonglong written)
{
    const bool last = written >= m_remaining;
    m_remaining -= written;
    if (last && !m_finished) {
        m_finished = true;
        emit finished();
    }
}

void SocketWriter::socketFailed(QAbstractSocket::SocketError)
{
    fail(m_socket->errorString());
}

void SocketWriter::socketDisconnected()
{
    fail(QStringLiteral("the host closed the connection"));
}

void SocketWriter::fail(const QString& message)
{
    // Only the first failure is kept, and one that arrives after the slice is complete is ignored.
    if (m_finished)
        return;
    m_failure = message;
    m_finished = true;
    emit finished();
}

bool sendPayload(SocketWriter& writer, const QByteArray& bytes, QString* error)
{
    QTcpSocket* socket = writer.socket();
    const auto onError = QObject::connect(socket, &QAbstractSocket::errorOccurred, &writer,
                                          &SocketWriter::socketFailed);
    const auto onClose = QObject::connect(socket, &QAbstractSocket::disconnected, &writer,
                                          &SocketWriter::socketDisconnected);
    QEventLoop loop;
    QObject::connect(&writer, &SocketWriter::finished, &loop, &QEventLoop::quit);

    // The socket copies what it is given into its write buffer: handing it a
    // window's payload in slices keeps that copy to one slice, not the whole
    // payload (tens of MB for a large imputed window).
    qint64 sent = 0;
    // An empty payload makes one pass with slice 0, which setRemaining marks finished at once, so
    // nothing is waited for.
    do {
        const int slice = int(qMin<qint64>(SendSliceBytes, bytes.size() - sent));
        writer.setRemaining(slice);
        if (socket->state() != QAbstractSocket::ConnectedState)
            writer.socketDisconnected();
        else if (socket->write(bytes.constData() + sent, slice) != slice)
            writer.socketFailed(socket->error());
        // The checks above can set the flag before the loop runs, when a quit has no effect, so
        // the flag decides whether to wait.
        while (!writer.isFinished())
            loop.exec();
        sent += slice;
    } while (!writer.hasFailed() && sent < bytes.size());

    QObject::disconnect(onError);
    QObject::disconnect(onClose);
    if (writer.hasFailed()) {
        if (error)
            *error = QStringLiteral("sending to the host failed: %1").arg(writer.failure());
        return false;
    }
    return true;
}
