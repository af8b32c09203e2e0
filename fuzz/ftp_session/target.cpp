// A whole FTP session as a hostile server plays it, through the public calls: the login, SIZE,
// the size announced in 150, REST, MLST facts, the data connection and the failure paths.
// Input: one byte picking the call, two bytes giving the length of what the data connection
// sends, those bytes, then the control replies separated by NUL bytes (empty ones dropped, 40
// at most): the first is the greeting, each further one answers the next command line the
// client sends. "%P" in a reply becomes this server's passive address (h1,h2,h3,h4,p1,p2) and
// "%E" its extended form (|||port|), so that the data connection can be reached. A reply that
// the client does not answer soon (it waits for the rest of an unfinished reply) is followed
// by the next one; when the replies run out the server closes the control connection.
#include "core/network/FtpTransfers.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <cstddef>
#include <cstdint>
#include <limits>

namespace {

class ScriptServer {
public:
    ScriptServer()
    {
        control.listen(QHostAddress::LocalHost, 0);
        data.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&control, &QTcpServer::newConnection, [this] { acceptControl(); });
        QObject::connect(&data, &QTcpServer::newConnection, [this] { acceptData(); });
        idle.setSingleShot(true);
        idle.setInterval(5);
        QObject::connect(&idle, &QTimer::timeout, [this] {
            if (current)
                sendNext(current);
        });
    }

    void load(const QByteArray& dataBytes, const QList<QByteArray>& script)
    {
        dataReply = dataBytes;
        // Empty replies say nothing and only cost waiting; a session has a few dozen at most.
        replies.clear();
        for (const QByteArray& reply : script)
            if (!reply.isEmpty() && replies.size() < 40)
                replies.append(reply);
        next = 0;
        idle.stop();
    }
    QString url(const char* path) const
    {
        return QStringLiteral("ftp://127.0.0.1:%1/%2").arg(control.serverPort()).arg(QLatin1String(path));
    }

private:
    void acceptControl()
    {
        while (QTcpSocket* client = control.nextPendingConnection()) {
            QObject::connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
            QObject::connect(client, &QTcpSocket::readyRead, client, [this, client] { answer(client); });
            current = client;
            sendNext(client);
        }
    }

    void acceptData()
    {
        while (QTcpSocket* client = data.nextPendingConnection()) {
            QObject::connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
            client->write(dataReply);
            client->disconnectFromHost();
        }
    }

    void answer(QTcpSocket* client)
    {
        while (client->canReadLine()) {
            client->readLine();
            sendNext(client);
        }
    }

    void sendNext(QTcpSocket* client)
    {
        idle.stop();
        if (next >= replies.size()) {
            client->disconnectFromHost();
            return;
        }
        const quint16 port = data.serverPort();
        QByteArray reply = replies[next++];
        reply.replace("%P", QByteArray("127,0,0,1,") + QByteArray::number(port / 256) + ',' +
                                QByteArray::number(port % 256));
        reply.replace("%E", "|||" + QByteArray::number(port) + '|');
        client->write(reply);
        idle.start();
    }

    QTcpServer control;
    QTcpServer data;
    QByteArray dataReply;
    QList<QByteArray> replies;
    int next = 0;
    QTimer idle;
    QPointer<QTcpSocket> current;
};

ScriptServer& scriptServer()
{
    static ScriptServer server;
    return server;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    // A session that waits for a reply the script never sends ends soon.
    setFtpStallTimeoutMs(300);
    setFtpReplyTimeoutMs(300);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    const QByteArray input(reinterpret_cast<const char*>(data), int(size));
    const uint8_t choice = data[0];
    const int dataLength = qMin(int(data[1]) | int(data[2]) << 8, input.size() - 3);
    ScriptServer& server = scriptServer();
    server.load(input.mid(3, dataLength), input.mid(3 + dataLength).split('\0'));
    // Every other input runs against a small limit, so that the limit's own paths are reached.
    setFtpMemoryLimit(choice & 0x80 ? 100 : std::numeric_limits<int>::max());

    FtpLogin login;
    login.username = QStringLiteral("user");
    login.password = QStringLiteral("secret");
    QString error;
    switch (choice & 0x3) {
    case 0:
        ftpGet(server.url("dir/file.bin"), &error, login);
        break;
    case 1:
        ftpGetRange(server.url("file.bin"), 10, 60, &error, login);
        break;
    case 2: {
        QDateTime modified;
        qint64 fileSize = 0;
        ftpStat(server.url("file.bin"), &error, &modified, &fileSize, login);
        break;
    }
    default:
        ftpList(server.url("dir"), &error, login);
        break;
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
