#pragma once

#include <QAbstractSocket>
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTcpSocket>

// One receive from the host: a connection to 127.0.0.1:port whose bytes are
// collected until the host closes it. Lives on the stack of one request.
class SocketReader : public QObject {
    Q_OBJECT
public:
    explicit SocketReader(int port);

    int port() const { return m_port; }
    QTcpSocket& socket() { return m_socket; }
    // The bytes received so far; taken only after the host has closed.
    const QByteArray& received() const { return m_received; }
    // Bytes are taken from the socket from now on.
    void startReading() { m_reading = true; }
    // Receives into the allocation of an earlier payload no longer used.
    void reuse(QByteArray&& storage);

    // The host has closed the connection, or the socket failed.
    bool isFinished() const { return m_finished; }
    // Set when the socket failed other than by the host's orderly close.
    bool hasFailed() const { return !m_failure.isEmpty(); }
    QString failure() const { return m_failure; }

signals:
    void readFinished();

public slots:
    void readBuffer();
    void socketDisconnected();
    void socketFailed(QAbstractSocket::SocketError error);

private:
    int m_port;
    QTcpSocket m_socket;
    QByteArray m_received;
    bool m_reading = false;
    bool m_finished = false;
    QString m_failure;
};

// Receives one host-to-worker payload: every byte the host sent before it
// closed the connection. A refused or broken connection gives an empty
// result and a message in *error; nothing partial is returned as data.
QByteArray receivePayload(SocketReader& reader, QString* error);
