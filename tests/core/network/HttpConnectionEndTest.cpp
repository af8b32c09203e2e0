// How a reply's connection ends (closed or reset), what server text reaches a message, and
// which challenge is answered: against a server in this process, over plain TCP and TLS, whose
// replies are written byte for byte and whose connections end as each case says.
#include "core/network/DownloadWorker.h"
#include "core/network/HttpCalls.h"
#include "core/network/ReplyText.h"
#include "core/network/TlsTrust.h"
#include "tests/core/network/HttpTestPeers.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/socket.h>

namespace {

enum class End { Close, Reset };

// Answers the n-th connection with replies[n] (the last one for all later connections) once the
// request's blank line has come, then ends the connection as `end` says, once the bytes are out.
class EndingServer : public QTcpServer {
public:
    explicit EndingServer(const TestCertificates* tls = nullptr) : certificates(tls)
    {
        listen(QHostAddress::LocalHost, 0);
    }
    QString url(const QString& path = QStringLiteral("/file")) const
    {
        return QStringLiteral("%1://127.0.0.1:%2%3").arg(certificates ? "https" : "http").arg(serverPort()).arg(path);
    }

    QList<QByteArray> replies;
    End end = End::Close;
    QList<QByteArray> requests;

protected:
    void incomingConnection(qintptr descriptor) override
    {
        QTcpSocket* client = nullptr;
        if (certificates) {
            auto* tls = new QSslSocket(this);
            tls->setSocketDescriptor(descriptor);
            tls->setLocalCertificate(certificates->certPath());
            tls->setPrivateKey(certificates->keyPath());
            tls->startServerEncryption();
            client = tls;
        } else {
            client = new QTcpSocket(this);
            client->setSocketDescriptor(descriptor);
        }
        const QByteArray reply = replies.value(qMin(connections++, replies.size() - 1));
        auto* request = new QByteArray;
        connect(client, &QObject::destroyed, [request] { delete request; });
        connect(client, &QIODevice::readyRead, client, [this, client, request, reply] {
            *request += client->readAll();
            if (!request->contains("\r\n\r\n") || client->property("answered").toBool())
                return;
            client->setProperty("answered", true);
            requests.append(*request);
            client->write(reply);
            client->flush();
            // The bytes leave first: a reset drops what the kernel still holds to send.
            QPointer<QTcpSocket> guard(client);
            const End how = end;
            QTimer::singleShot(150, client, [guard, how] {
                if (!guard)
                    return;
                if (how == End::Reset) {
                    const linger hard{1, 0};
                    ::setsockopt(int(guard->socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
                    guard->abort();
                } else {
                    guard->disconnectFromHost();
                }
            });
        });
    }

private:
    const TestCertificates* certificates;
    int connections = 0;
};

struct Outcome {
    QByteArray body;
    QString error;
};

Outcome viaGet(const QString& url)
{
    Outcome outcome;
    outcome.body = httpGet(QUrl(url), &outcome.error, NetHttpOptions(), 10000, CancelSignal(), false);
    return outcome;
}

Outcome viaAsync(const QString& url)
{
    Outcome outcome;
    bool called = false;
    httpGetAsync(QUrl(url), QString(), [&](QByteArray data, QString error) {
        called = true;
        outcome.body = data;
        outcome.error = error;
    }, 10000, CancelSignal());
    if (!processEventsUntil([&] { return called; }))
        outcome.error = QStringLiteral("no callback");
    return outcome;
}

} // namespace

// A body that the connection's close ends is whole only when the peer closed; a reset cuts it,
// and so it does a body that was still short of its length or the status line itself.
TEST(HttpConnectionEnd, ResetIsAFailureWithItsReason)
{
    TestCertificates certificates;
    ASSERT_TRUE(certificates.ok()) << certificates.error;
    TrustedTestCa trust(certificates);
    unsetProxyVariables();
    const QByteArray body = alphabetBody(5000);
    const QByteArray untilClose = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n" + body;
    const QByteArray shortOfLength = "HTTP/1.1 200 OK\r\nContent-Length: 9000\r\n\r\n" + body;
    struct Case {
        const char* name;
        QByteArray reply;
        End end;
        bool whole;
        const char* errorPart;
    };
    const Case cases[] = {
        {"ended by close", untilClose, End::Close, true, ""},
        {"ended by reset", untilClose, End::Reset, false, "was cut by a reset of the connection after 5000 bytes of its body"},
        {"short, reset", shortOfLength, End::Reset, false, "ended after 5000 of the 9000 bytes it announced, cut by a reset"},
        {"nothing, closed", QByteArray(), End::Close, false, "Connection closed"},
        {"nothing, reset", QByteArray(), End::Reset, false, "Connection reset by the server before it replied"},
    };
    for (bool tls : {false, true}) {
        for (const Case& c : cases) {
            for (bool async : {false, true}) {
                EndingServer server(tls ? &certificates : nullptr);
                server.replies = {c.reply};
                server.end = c.end;
                const Outcome got = async ? viaAsync(server.url()) : viaGet(server.url());
                const std::string where = std::string(c.name) + (tls ? " over TLS" : " over TCP") +
                                          (async ? ", httpGetAsync" : ", httpGet");
                if (c.whole) {
                    EXPECT_TRUE(got.error.isEmpty()) << where << ": " << got.error;
                    EXPECT_EQ(got.body, body) << where;
                } else {
                    EXPECT_TRUE(got.error.contains(QLatin1String(c.errorPart))) << where << ": " << got.error;
                    EXPECT_TRUE(got.body.isEmpty()) << where;
                }
            }
        }
    }
}

// Every door through which a server's text reaches a message: none lets control characters,
// a secret or an unbounded length through.
TEST(HttpConnectionEnd, ServerTextEntersMessagesCleanedScrubbedAndCut)
{
    unsetProxyVariables();
    const QByteArray hostile = "\x1b[2J\x1b]0;owned\x07 Unavailable";
    const QByteArray longText(60000, 'r');
    // The secret starts just before the cut of a long text, so that a cut before the scrub
    // splits it.
    const QByteArray cutSecret =
        QByteArray(maxReplyTextLength - 25, 'p') + "<SignatureProvided>SECRETSIGNATURE</SignatureProvided>";
    struct Door {
        const char* name;
        QByteArray reply;
    };
    const auto withReason = [](int status, const QByteArray& reason) {
        return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\nContent-Length: 4\r\n\r\nbody";
    };
    const auto withBody = [](int status, const QByteArray& body) {
        return "HTTP/1.1 " + QByteArray::number(status) + " Bad\r\nContent-Length: " +
               QByteArray::number(body.size()) + "\r\n\r\n" + body;
    };
    const Door doors[] = {
        {"503 reason phrase, controls", withReason(503, hostile)},
        {"503 reason phrase, long", withReason(503, longText)},
        {"503 reason phrase, secret at the cut", withReason(503, cutSecret)},
        {"404 reason phrase, controls", withReason(404, hostile)},
        {"500 body quote, controls", withBody(500, hostile)},
        {"500 body quote, secret at the cut", withBody(500, cutSecret)},
        {"400 body quote, long", withBody(400, longText)},
        {"transfer coding", "HTTP/1.1 200 OK\r\nTransfer-Encoding: \x1b[2J\x07gzip\r\n\r\n"},
        {"content type", "HTTP/1.1 200 OK\r\nContent-Type: text/\x1b]0;owned\x07html\r\nContent-Length: 1\r\n\r\nx"},
    };
    for (const Door& door : doors) {
        EndingServer server;
        server.replies = {door.reply};
        QString error;
        if (QByteArray(door.name) == "content type") {
            // The one call that quotes the content type it did not expect.
            httpRequestExpectingType(QUrl(server.url()), &error, QStringLiteral("application/json"), 10000,
                                     nullptr, CancelSignal());
        } else {
            error = viaGet(server.url()).error;
        }
        EXPECT_FALSE(error.isEmpty()) << door.name;
        EXPECT_FALSE(error.contains(QChar(0x1b)) || error.contains(QChar(0x07))) << door.name << ": " << error;
        EXPECT_FALSE(error.contains(QLatin1String("SECRET"))) << door.name << ": " << error.right(200);
        EXPECT_LE(error.size(), 2 * maxReplyTextLength + 400) << door.name;
    }
}

// The strongest challenge is answered wherever the server lists it: in one header or several,
// before or after Basic.
TEST(HttpConnectionEnd, StrongestChallengeIsAnswered)
{
    unsetProxyVariables();
    const QByteArray basic = "Basic realm=\"x\"";
    const QByteArray md5 = "Digest realm=\"y\", nonce=\"z\", qop=\"auth\"";
    const QByteArray sha = "Digest realm=\"y\", nonce=\"z\", qop=\"auth,auth-int\", algorithm=SHA-256";
    struct Case {
        const char* name;
        QList<QByteArray> headers;
        QByteArray answer; // the scheme and, for Digest, the algorithm
    };
    const Case cases[] = {
        {"Basic, Digest in one header", {basic + ", " + md5}, "Digest MD5"},
        {"Digest, Basic in one header", {md5 + ", " + basic}, "Digest MD5"},
        {"Basic header, then Digest header", {basic, md5}, "Digest MD5"},
        {"Digest header, then Basic header", {md5, basic}, "Digest MD5"},
        {"MD5 and SHA-256 in one header", {md5 + ", " + sha}, "Digest SHA-256"},
        {"Basic, then SHA-256 and MD5 in one header", {basic, sha + ", " + md5}, "Digest SHA-256"},
        {"Basic alone", {basic}, "Basic"},
        {"unknown Digest algorithm and Basic", {"Digest realm=\"y\", nonce=\"z\", algorithm=MD7", basic}, "Basic"},
    };
    for (const Case& c : cases) {
        QByteArray challenge = "HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\n";
        for (const QByteArray& header : c.headers)
            challenge += "WWW-Authenticate: " + header + "\r\n";
        EndingServer server;
        server.replies = {challenge + "\r\n", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"};
        QString error;
        httpGetWithCredentials(QUrl(server.url()), &error, QStringLiteral("dig"), QStringLiteral("pw"), 10000,
                               QString());
        ASSERT_EQ(server.requests.size(), 2) << c.name << ": " << error;
        QByteArray authorization;
        for (const QByteArray& line : server.requests.at(1).split('\n'))
            if (line.toLower().startsWith("authorization:"))
                authorization = line.mid(14).trimmed();
        QByteArray scheme = authorization.left(authorization.indexOf(' '));
        if (scheme == "Digest") {
            const int at = authorization.indexOf("algorithm=");
            scheme += ' ' + authorization.mid(at + 10, authorization.indexOf(',', at) - at - 10);
            // The response proves the password under the algorithm named (qop=auth).
            const auto field = [&](const QByteArray& name) {
                const int start = authorization.indexOf(name + "=\"") + name.size() + 2;
                return authorization.mid(start, authorization.indexOf('"', start) - start);
            };
            const auto hash = scheme.endsWith("SHA-256") ? QCryptographicHash::Sha256 : QCryptographicHash::Md5;
            const auto hex = [hash](const QByteArray& text) { return QCryptographicHash::hash(text, hash).toHex(); };
            const QByteArray expected = hex(hex("dig:y:pw") + ":z:00000001:" + field("cnonce") + ":auth:" +
                                            hex("GET:/file"));
            EXPECT_EQ(field("response"), expected) << c.name;
        }
        EXPECT_EQ(scheme, c.answer) << c.name << ": " << authorization;
    }
}
