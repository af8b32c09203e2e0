// An HTTP reply as a hostile server sends it (status line, headers, framing, body), read
// through the public calls from a server on loopback that answers every connection with the
// input after its first byte and then closes. The first byte picks the call and the memory
// limit. Redirects are never followed: a Location may name any host.
#include "core/network/BodyLimit.h"
#include "core/network/DownloadWorker.h"
#include "core/network/HttpCalls.h"
#include "core/network/NetOptions.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstddef>
#include <cstdint>

namespace {

// Inactivity period of every call: the server closes after its bytes, so only a reply that
// keeps Qt waiting for more (none can come) runs into it.
constexpr int timeoutMs = 400;

class ReplyServer {
public:
    ReplyServer()
    {
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* client = server.nextPendingConnection()) {
                QObject::connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
                client->write(reply);
                client->disconnectFromHost();
            }
        });
    }
    QUrl url() const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/file.txt").arg(server.serverPort()));
    }
    QByteArray reply;

private:
    QTcpServer server;
};

ReplyServer& replyServer()
{
    static ReplyServer server;
    return server;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy",
                             "ALL_PROXY", "no_proxy", "NO_PROXY"})
        qunsetenv(name);
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    ReplyServer& server = replyServer();
    server.reply = QByteArray(reinterpret_cast<const char*>(data) + 1, int(size - 1));
    const uint8_t choice = data[0];
    // Every other input runs against a small limit, so that the limit's own paths are reached.
    setMaxBodyBytesInMemory(choice & 0x80 ? 4096 : 0);
    QString error;
    switch (choice & 0x7) {
    case 0:
        httpGet(server.url(), &error, NetHttpOptions(), timeoutMs, CancelSignal(), false);
        break;
    case 1:
        httpGetChecked(server.url(), &error, timeoutMs, QStringLiteral("text/.*"));
        break;
    case 2:
        httpJson(server.url(), &error, QStringLiteral("user"), QStringLiteral("secret"), timeoutMs);
        break;
    case 3: {
        DownloadWorker worker;
        worker.requestAndWait(server.url(), NetHttpOptions(), CancelSignal(), QByteArray(), true,
                              timeoutMs);
        break;
    }
    case 4:
        httpRequestExpectingType(server.url(), &error, QStringLiteral("application/octet-stream"),
                                 timeoutMs, nullptr, CancelSignal());
        break;
    case 5:
        httpGetWithCredentials(server.url(), &error, QStringLiteral("user"),
                               QStringLiteral("secret"), timeoutMs, QString());
        break;
    default: {
        DownloadWorker worker;
        worker.requestAndWait(server.url(), NetHttpOptions(), CancelSignal(), QByteArray("a=1"),
                              false, timeoutMs);
        break;
    }
    }
    // Replies the manager handed to deferred deletion go now, not at the end of the run.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
