// FTP servers that answer out of step, name impossible addresses, or announce more than they
// send; and URLs that the FTP calls cannot honour as written.
#include "core/network/FtpEngine.h"
#include "core/network/FtpTransfers.h"
#include "tests/core/network/FtpTestSupport.h"
#include "tests/core/network/HttpTestPeers.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

const FtpLogin alice{QStringLiteral("alice"), QStringLiteral("secret"), false};

// A server scripted per command word: replies[verb] is sent for each line starting with it,
// PASV names a listener of the peer, and RETR sends `body` on the data connection after
// `retrReply`, then `afterData` once that connection has closed.
class ScriptedReplies {
public:
    explicit ScriptedReplies(const QByteArray& greeting = "220 scripted\r\n")
    {
        m_ok = m_peer.listen();
        m_dataPort = m_peer.listenForData();
        QObject::connect(&m_peer.dataServer(), &QTcpServer::newConnection,
                         [this] {
                             m_data = m_peer.dataServer().nextPendingConnection();
                             if (m_data && dataReadBuffer > 0)
                                 m_data->setReadBufferSize(dataReadBuffer);
                         });
        m_peer.autoRespond(greeting, [this](const QByteArray& line) { onLine(line); });
    }
    bool ok() const { return m_ok && m_dataPort != 0; }
    quint16 port() const { return m_peer.port(); }
    QString url(const QString& path = QStringLiteral("f.bin")) const
    {
        return QStringLiteral("ftp://127.0.0.1:%1/%2").arg(m_peer.port()).arg(path);
    }
    bool sent(const QByteArray& verb) const { return m_peer.received().contains("\n" + verb) ||
                                                     m_peer.received().startsWith(verb); }

    QMap<QByteArray, QByteArray> replies{{"USER", "331 password\r\n"}, {"PASS", "230 in\r\n"},
                                         {"TYPE", "200 ok\r\n"},       {"SIZE", "213 5\r\n"},
                                         {"EPSV", "500 no\r\n"},       {"MLST", "500 no\r\n"},
                                         {"QUIT", "221 bye\r\n"},      {"ABOR", "225 ok\r\n"}};
    QByteArray pasvReply; // empty: a good 227 naming the peer's data listener
    QByteArray retrReply = "150 sending\r\n";
    QByteArray body = "hello";
    QByteArray afterData = "226 done\r\n";
    int holdDataMs = 0;
    // Above 0: the data connection reads no more than this until the test takes the bytes.
    qint64 dataReadBuffer = 0;
    QTcpSocket* data() const { return m_data; }

private:
    void onLine(const QByteArray& line)
    {
        const QByteArray verb = line.left(4).trimmed().toUpper();
        if (verb == "PASV") {
            m_peer.send(!pasvReply.isEmpty()
                            ? pasvReply
                            : QStringLiteral("227 Entering Passive Mode (127,0,0,1,%1,%2)\r\n")
                                  .arg(m_dataPort / 256)
                                  .arg(m_dataPort % 256)
                                  .toLatin1());
        } else if (verb == "RETR") {
            m_peer.send(retrReply);
            if (m_data && retrReply.startsWith('1')) {
                QObject::connect(m_data, &QTcpSocket::disconnected, [this] { m_peer.send(afterData); });
                m_data->write(body);
                // A server that holds the connection after its bytes keeps the client waiting
                // with whatever it prepared for the announced size.
                QPointer<QTcpSocket> data = m_data;
                QTimer::singleShot(holdDataMs, [data] {
                    if (data)
                        data->disconnectFromHost();
                });
            }
        } else {
            m_peer.send(replies.value(verb, "502 not here\r\n"));
        }
    }

    ScriptedFtpPeer m_peer;
    QPointer<QTcpSocket> m_data;
    quint16 m_dataPort = 0;
    bool m_ok = false;
};

struct StallTimeout {
    explicit StallTimeout(int ms) : m_old(ftpStallTimeoutMs()) { setFtpStallTimeoutMs(ms); }
    ~StallTimeout() { setFtpStallTimeoutMs(m_old); }
    int m_old;
};


} // namespace

// Replies carry no tag: one the command could not have brought, or one that came before the
// command went out, shifts every later reply onto the wrong command. Such a session fails and
// RETR is never taken as done.
TEST(FtpHostileServer, RepliesOutOfStepFail)
{
    struct Case {
        const char* name;
        QByteArray greeting;
        std::function<void(ScriptedReplies&)> script;
        const char* reason;
    };
    const char* unasked = "The server sent a reply that no command asked for; the connection was dropped.";
    const QList<Case> cases{
        {"an extra 230 after 331", "220 hi\r\n",
         [](ScriptedReplies& s) { s.replies["USER"] = "331 password\r\n230 extra\r\n"; }, unasked},
        {"a greeting that goes on after its last line", "220-welcome\r\n220 ready\r\n220 more\r\n",
         [](ScriptedReplies&) {}, unasked},
        {"a reply before any command", "220 hi\r\n230 in already\r\n", [](ScriptedReplies&) {}, unasked},
        {"TYPE answered as a login", "220 hi\r\n",
         [](ScriptedReplies& s) { s.replies["TYPE"] = "230 in\r\n"; },
         "The server answered TYPE with 230, which is no answer to it; the connection was dropped."},
        {"PASS answered with a second 331", "220 hi\r\n",
         [](ScriptedReplies& s) { s.replies["PASS"] = "331 again\r\n"; },
         "The server answered PASS with 331, which is no answer to it; the connection was dropped."},
        {"SIZE answered with 227", "220 hi\r\n",
         [](ScriptedReplies& s) { s.replies["SIZE"] = "227 Entering Passive Mode (127,0,0,1,1,1)\r\n"; },
         "The server answered SIZE with 227, which is no answer to it; the connection was dropped."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedReplies server(c.greeting);
        ASSERT_TRUE(server.ok());
        c.script(server);
        QString error;
        const QByteArray got = ftpGet(server.url(), &error, alice);
        EXPECT_TRUE(got.isEmpty());
        EXPECT_TRUE(error.contains(QString::fromLatin1(c.reason))) << error;
        EXPECT_FALSE(server.sent("RETR"));
    }
}

// A transfer that never started cannot end as a success, and fails at once rather than
// after the stall time.
TEST(FtpHostileServer, TransferThatNeverStartedFailsAtOnce)
{
    StallTimeout stall(60000);
    for (const QByteArray& reply : {QByteArray("250 done\r\n"), QByteArray("226 done\r\n")}) {
        SCOPED_TRACE(reply.toStdString());
        ScriptedReplies server;
        ASSERT_TRUE(server.ok());
        server.retrReply = reply;
        QString error;
        QElapsedTimer clock;
        clock.start();
        EXPECT_TRUE(ftpGet(server.url(), &error, alice).isEmpty());
        EXPECT_LT(clock.elapsed(), 10000);
        EXPECT_TRUE(error.contains(QStringLiteral("The server answered RETR with %1 but never started the transfer.")
                                       .arg(QString::fromLatin1(reply.left(3)))))
            << error;
    }
}

TEST(FtpHostileServer, PassiveNumbersOverAByteAreRefused)
{
    for (const QByteArray& reply : {QByteArray("227 Entering Passive Mode (127,0,0,1,300,10)\r\n"),
                                    QByteArray("227 Entering Passive Mode (127,0,0,1,4,256)\r\n"),
                                    QByteArray("227 Entering Passive Mode (127,0,0,999,4,1)\r\n")}) {
        SCOPED_TRACE(reply.toStdString());
        ScriptedReplies server;
        ASSERT_TRUE(server.ok());
        server.pasvReply = reply;
        QString error;
        EXPECT_TRUE(ftpGet(server.url(), &error, alice).isEmpty());
        EXPECT_TRUE(error.contains(QStringLiteral("Invalid passive mode reply"))) << error;
        EXPECT_FALSE(server.sent("RETR"));
    }
}

// A size that does not parse is unknown, not an empty file.
TEST(FtpHostileServer, StatSizeThatDoesNotParseIsUnknown)
{
    for (const QByteArray& fact : {QByteArray("size=12x"), QByteArray("size="), QByteArray("size=-5"),
                                   QByteArray("type=file")}) {
        SCOPED_TRACE(fact.toStdString());
        ScriptedReplies server;
        ASSERT_TRUE(server.ok());
        server.replies["MLST"] = "250-Listing f.bin\r\n " + fact + ";modify=20240102030405; f.bin\r\n250 End\r\n";
        QString error;
        QDateTime modified;
        qint64 size = 7;
        EXPECT_TRUE(ftpStat(server.url(), &error, &modified, &size, alice)) << error;
        EXPECT_EQ(size, -1);
    }
}

// A server may announce any size and send little: memory follows the bytes that came.
TEST(FtpHostileServer, LyingSizeCostsWhatWasSent)
{
    ScriptedReplies server;
    ASSERT_TRUE(server.ok());
    server.replies["SIZE"] = "213 1900000000\r\n";
    server.body = QByteArray(10240, 'b');
    server.holdDataMs = 1500;
    ASSERT_TRUE(resetPeakResident());
    const qint64 before = processStatusBytes("VmRSS");
    QString error;
    EXPECT_TRUE(ftpGet(server.url(), &error, alice).isEmpty());
    const qint64 grown = processStatusBytes("VmHWM") - before;
    EXPECT_EQ(error, QStringLiteral("The transfer from 127.0.0.1 ended after 10240 of 1900000000 bytes."));
    EXPECT_LT(grown, qint64(96) << 20) << grown;
}

// The FTP calls fetch only ftp: URLs with a host and a valid port, and take credentials from
// the login, never from the URL (where they were ignored): nothing is sent otherwise.
TEST(FtpHostileServer, UrlsTheCallsCannotHonourAreRefused)
{
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
    const QString port = QString::number(listener.serverPort());
    struct Case {
        QString url;
        QString error;
    };
    const QList<Case> cases{
        {"http://127.0.0.1:" + port + "/f.bin", "The URL scheme \"http\" is not ftp; nothing was sent."},
        {"file:///etc/hostname", "The URL scheme \"file\" is not ftp; nothing was sent."},
        {"ftp://bob:pw@127.0.0.1:" + port + "/f.bin",
         "The FTP URL for 127.0.0.1 holds a user name or password; give them as the login instead; "
         "nothing was sent."},
        {"ftp:///f.bin", "The FTP URL names no host; nothing was sent."},
        {"ftp://127.0.0.1:0/f.bin", "The FTP URL for 127.0.0.1 names port 0; nothing was sent."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        QString error;
        EXPECT_TRUE(ftpGet(c.url, &error, alice).isEmpty());
        EXPECT_EQ(error, c.error);
        QString statError;
        QDateTime modified;
        qint64 size = 0;
        EXPECT_FALSE(ftpStat(c.url, &statError, &modified, &size, alice));
        EXPECT_EQ(statError, c.error);
        QString listError;
        EXPECT_TRUE(ftpList(c.url, &listError, alice).isEmpty());
        EXPECT_EQ(listError, c.error);
        QString rangeError;
        EXPECT_TRUE(ftpGetRange(c.url, 0, 10, &rangeError, alice).isEmpty());
        EXPECT_EQ(rangeError, c.error);
    }
    QString error;
    EXPECT_TRUE(ftpGet(QStringLiteral("ftp://127.0.0.1:99999/f.bin"), &error, alice).isEmpty());
    EXPECT_TRUE(error.startsWith(QStringLiteral("The FTP URL is not valid ("))) << error;
    processEventsUntil([] { return false; }, 100);
    EXPECT_FALSE(listener.hasPendingConnections());
}

// Past the head start the whole announced size is reserved; the pages made resident ahead of
// the data must stay a bounded window, not as much again as came: a lying size costs about
// what an honest one does.
TEST(FtpHostileServer, LyingSizeWithManyBytesCostsWhatWasSent)
{
    const qint64 sentBytes = qint64(256) << 20;
    const QByteArray payload(int(sentBytes), 'b');
    auto peakFor = [&payload](const QByteArray& sizeReply, QString* error) {
        ScriptedReplies server;
        EXPECT_TRUE(server.ok());
        server.replies["SIZE"] = sizeReply;
        server.body = payload;
        server.holdDataMs = 1500;
        EXPECT_TRUE(resetPeakResident());
        const qint64 before = processStatusBytes("VmRSS");
        ftpGet(server.url(), error, alice);
        return processStatusBytes("VmHWM") - before;
    };
    QString honestError;
    const qint64 honest = peakFor("213 " + QByteArray::number(sentBytes) + "\r\n", &honestError);
    EXPECT_EQ(honestError, QString());
    QString error;
    const qint64 lying = peakFor("213 1900000000\r\n", &error);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_LT(lying, honest + (qint64(64) << 20)) << lying << " against " << honest;
}

// A refused URL must not carry its password into the error text.
TEST(FtpHostileServer, RefusedUrlHidesItsPassword)
{
    for (const char* url : {"ftp://bob:s3cret@127.0.0.1:99999/f.bin", "ftp://bob:s3cret@127.0.0.1:-1/f.bin",
                            "ftp://bob:s3cret@127.0.0.1:21x/f.bin"}) {
        SCOPED_TRACE(url);
        QString error;
        EXPECT_TRUE(ftpGet(QString::fromLatin1(url), &error, alice).isEmpty());
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(error.contains(QStringLiteral("s3cret"))) << error;
    }
}

// An upload to a server that stops reading waits without copying the array, and a cancel ends
// it at once.
TEST(FtpHostileServer, UploadToAServerThatStopsReadingIsCanceled)
{
    ScriptedReplies server;
    ASSERT_TRUE(server.ok());
    server.replies["STOR"] = "150 go on\r\n";
    server.dataReadBuffer = 64 << 10;
    const QByteArray upload(256 << 20, 'u');
    ASSERT_TRUE(resetPeakResident());
    const qint64 before = processStatusBytes("VmRSS");
    QtDepricated::QFtp engine;
    bool done = false;
    QElapsedTimer clock;
    qint64 doneAtMs = -1;
    QObject::connect(&engine, &QtDepricated::QFtp::done, [&](bool) {
        done = true;
        doneAtMs = clock.elapsed();
    });
    engine.connectToHost(QStringLiteral("127.0.0.1"), server.port());
    engine.login(QStringLiteral("alice"), QStringLiteral("secret"));
    engine.put(upload, QStringLiteral("up.bin"));
    ASSERT_TRUE(processEventsUntil([&] { return server.data() != nullptr; }, 10000));
    processEventsUntil([] { return false; }, 500);
    EXPECT_FALSE(done);
    clock.start();
    engine.abort();
    ASSERT_TRUE(processEventsUntil([&] { return done; }, 10000));
    EXPECT_LT(doneAtMs, 500);
    EXPECT_NE(engine.error(), FtpError::NoError);
    const qint64 grown = processStatusBytes("VmHWM") - before;
    EXPECT_LT(grown, qint64(64) << 20) << grown;
}
