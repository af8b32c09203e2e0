#pragma once

#include <QObject>
#include <QString>

class QAbstractSocket;

// How a TCP connection ended. Qt reports a reset as an orderly close, and the FTP data
// channel's own reads take the reset's error before Qt sees it; the connection's state still
// tells the two apart, so the watch keeps a descriptor of its own that outlives the socket's.
enum class ConnectionEnd { Open, Closed, Reset };

class ConnectionEndWatch : public QObject {
    Q_OBJECT
public:
    // Watches the socket from now, or from when it connects; one watch per socket, its child.
    static void attach(QAbstractSocket* socket);
    // How the socket's connection ended; Open while it has not (or when it was not watched).
    static ConnectionEnd of(const QAbstractSocket* socket);

    ~ConnectionEndWatch() override;

private:
    explicit ConnectionEndWatch(QAbstractSocket* socket);
    void hold();
    // Reads the state once the connection is over for the socket, then lets the connection go.
    void settle();

    int descriptor = -1;
    ConnectionEnd end = ConnectionEnd::Open;
};

// The one judgement of a body that the end of its connection delimits: whole when the peer
// closed the connection, cut when it reset it. Empty when whole, else the reason, as the end
// of a sentence about the body ("was cut by a reset of the connection after 5000 bytes").
QString closeDelimitedBodyFault(ConnectionEnd end, qint64 bytes);
