/*
 * Plays the remote end of a worker's connections inside the test process. Replies are queued
 * first; when the server reports a connection, serve() takes the oldest reply and sends, resets or
 * collects accordingly. Control output arrives separately, through a write-only device or
 * feedControl(), and gathers in one byte buffer that is cut into lines on request. The sockets
 * report through signals, so an event loop has to run for anything to be accepted or collected.
 */
#include "tests/support/TestHost.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QTimer>
#include <QIODevice>
#include <QTcpSocket>

#include <cstdio>
#include <functional>
#include <sys/socket.h>

namespace {

enum class ReplyKind { Send, SendAndReset, Receive };

struct Reply {
    ReplyKind kind;
    QByteArray bytes;
};

// Write-only device that hands every write to the host.
class ControlCapture : public QIODevice {
public:
    explicit ControlCapture(std::function<void(const QByteArray&)> sink) : m_sink(std::move(sink))
    {
        // Unbuffered, so that a line shows up in controlBytes as soon as it is written, without a
        // flush.
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        m_sink(QByteArray(data, int(size)));
        return size;
    }

private:
    std::function<void(const QByteArray&)> m_sink;
};

}  // namespace

struct TestHost::State {
    QTcpServer server;
    std::unique_ptr<ControlCapture> control;
    bool echo = false;
    QByteArray controlBytes;
    QList<Reply> replies;
    QList<QByteArray> received;
    quint16 port = 0;
    int connections = 0;
    // Counts receive() connections that have closed, not those merely accepted.
    int completed = 0;

    ~State()
    {
        // Connections must not call back into members already destroyed.
        for (QTcpSocket* socket : server.findChildren<QTcpSocket*>()) {
            socket->disconnect();
            delete socket;
        }
    }

    void serve(QTcpSocket* socket)
    {
        ++connections;
        if (replies.isEmpty()) {
            socket->disconnectFromHost();
            return;
        }
        const Reply reply = replies.takeFirst();
        switch (reply.kind) {
        case ReplyKind::Send:
            socket->write(reply.bytes);
            socket->disconnectFromHost();
            break;
        case ReplyKind::SendAndReset: {
            socket->write(reply.bytes);
            // abort() discards what the socket still buffers, so the bytes have to go to the
            // kernel first.
            socket->flush();
            // Zero linger turns the close into a reset.
            linger option{1, 0};
            setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &option,
                       sizeof option);
            socket->abort();
            break;
        }
        case ReplyKind::Receive: {
            // The index is fixed on arrival, so connections that overlap append to their own
            // entries and received() keeps arrival order.
            const int slot = received.size();
            received.append(QByteArray());
            auto take = [this, socket, slot] { received[slot].append(socket->readAll()); };
            QObject::connect(socket, &QTcpSocket::readyRead, socket, take);
            QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket, take] {
                // Takes whatever is still unread at the close before the connection counts as
                // completed.
                take();
                ++completed;
                socket->close();
            });
            break;
        }
        }
    }
};

TestHost::TestHost() : d(new State)
{
    d->control.reset(new ControlCapture([this](const QByteArray& bytes) { feedControl(bytes); }));
    QObject::connect(&d->server, &QTcpServer::newConnection, &d->server, [this] {
        while (QTcpSocket* socket = d->server.nextPendingConnection()) {
            // Connected before serve(), because abort() there emits disconnected at once and the
            // socket would miss its deletion.
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            d->serve(socket);
        }
    });
    d->server.listen(QHostAddress::LocalHost, 0);
    // Saved now, as serverPort() gives 0 once the server is closed.
    d->port = d->server.serverPort();
}

TestHost::~TestHost() = default;

quint16 TestHost::port() const
{
    return d->port;
}

void TestHost::stopListening()
{
    d->server.close();
}

QIODevice* TestHost::control()
{
    return d->control.get();
}

void TestHost::echoControlToStderr(bool echo)
{
    d->echo = echo;
}

void TestHost::feedControl(const QByteArray& bytes)
{
    d->controlBytes.append(bytes);
    if (d->echo) {
        fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
        fflush(stderr);
    }
}

QList<QByteArray> TestHost::controlLines() const
{
    // An empty buffer still splits into one empty entry, so removeLast() has something to take.
    QList<QByteArray> lines = d->controlBytes.split('\n');
    lines.removeLast();  // the unfinished rest (empty after a newline)
    return lines;
}

QList<QByteArray> TestHost::controlLines(const QByteArray& key) const
{
    QList<QByteArray> matching;
    for (const QByteArray& line : controlLines()) {
        // Key "job" matches the line "job" or one starting with "job" and a TAB, but not "jobs".
        if (line == key || line.startsWith(key + '\t'))
            matching.append(line);
    }
    return matching;
}

void TestHost::reply(const QByteArray& payload)
{
    d->replies.append({ReplyKind::Send, payload});
}

void TestHost::replyAndReset(const QByteArray& bytes)
{
    d->replies.append({ReplyKind::SendAndReset, bytes});
}

void TestHost::receive()
{
    d->replies.append({ReplyKind::Receive, QByteArray()});
}

int TestHost::connectionCount() const
{
    return d->connections;
}

QList<QByteArray> TestHost::received() const
{
    return d->received;
}

bool TestHost::waitForReceived(int count, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    // Waits in slices of 10 ms, so a close is noticed shortly after it happens and the limit may
    // be passed by about a slice.
    while (d->completed < count && timer.elapsed() < timeoutMs) {
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return d->completed >= count;
}

int TestHost::pendingReplies() const
{
    return d->replies.size();
}
