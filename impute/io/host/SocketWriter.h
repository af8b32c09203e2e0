#pragma once

#include <QAbstractSocket>
#include <QObject>
#include <QString>

class QTcpSocket;

// One send to the host over an already connected socket: counts the bytes the
// socket confirms as written. The caller connects the socket's
// bytesWritten(qint64) to markWritten; sendPayload watches for failures.
class SocketWriter : public QObject {
    Q_OBJECT
public:
    explicit SocketWriter(QTcpSocket* socket);

    QTcpSocket* socket() const { return m_socket; }
    qint64 remaining() const { return m_remaining; }
    void setRemaining(qint64 bytes);

    bool isFinished() const { return m_finished; }
    bool hasFailed() const { return !m_failure.isEmpty(); }
    QString failure() const { return m_failure; }

signals:
    void finished();

public slots:
    void markWritten(qlonglong written);
    void socketFailed(QAbstractSocket::SocketError error);
    void socketDisconnected();

private:
    void fail(const QString& message);

    QTcpSocket* m_socket;
    qint64 m_remaining = 0;
    bool m_finished = false;
    QString m_failure;
};

// Writes the bytes on the writer's socket, a slice of at most SendSliceBytes
// at a time, and waits until all of them are written. A socket error or a
// connection closed before the last byte gives false with a message in *error
// instead of waiting for ever.
constexpr int SendSliceBytes = 1 << 20;
bool sendPayload(SocketWriter& writer, const QByteArray& bytes, QString* error);
