#pragma once

#include <QByteArray>
#include <QList>
#include <QTcpServer>

#include <memory>

class QIODevice;
class QTcpSocket;

// An in-process stand-in for the host: listens on 127.0.0.1 at a free port,
// records the control lines the worker writes and answers each incoming
// connection with the next scripted reply. Runs on the thread that owns it;
// the worker's nested event loops drive it.
class TestHost {
public:
    TestHost();
    ~TestHost();

    // The listening port; kept after stopListening.
    quint16 port() const;
    // Stops listening, so that further connections are refused.
    void stopListening();

    // Device to hand to the worker as its control channel.
    QIODevice* control();
    // Also copy every control byte to standard error (for death tests).
    void echoControlToStderr(bool echo);
    // For a worker in another process: its standard error output.
    void feedControl(const QByteArray& bytes);
    // Complete control lines so far, without their newline.
    QList<QByteArray> controlLines() const;
    // Control lines whose key (the text before the first TAB) is `key`.
    QList<QByteArray> controlLines(const QByteArray& key) const;

    // Scripted replies, one per connection in arrival order.
    // Sends the bytes, then closes the connection.
    void reply(const QByteArray& payload);
    // Sends the bytes, then resets the connection.
    void replyAndReset(const QByteArray& bytes);
    // Reads what the worker sends until it closes; see received().
    void receive();
    // A connection with no reply left is closed at once.

    int connectionCount() const;
    // Payloads taken by receive(), in order.
    QList<QByteArray> received() const;
    // Runs the event loop until `count` receive() replies have seen the
    // worker close its connection, or the time is up.
    bool waitForReceived(int count, int timeoutMs = 10000);
    // Replies not yet used.
    int pendingReplies() const;

private:
    struct State;
    std::unique_ptr<State> d;
};
