// How FTP calls end when the data connection is reset, when the caller cancels, when a reply
// never ends, and what server text reaches their messages: against scripted servers on loopback.
#include "core/network/DownloadWorker.h"
#include "core/network/FtpTransfers.h"
#include "core/network/ReplyText.h"
#include "tests/core/network/FtpTestSupport.h"
#include "tests/core/network/HttpTestPeers.h"
#include "tests/support/QtPrinters.h"

#include <QDateTime>
#include <QMap>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

const FtpLogin alice{QStringLiteral("alice"), QStringLiteral("secret"), false};

enum class Call { Get, GetRange, Stat, List };

const char* nameOf(Call call)
{
    switch (call) {
    case Call::Get: return "ftpGet";
    case Call::GetRange: return "ftpGetRange";
    case Call::Stat: return "ftpStat";
    case Call::List: return "ftpList";
    }
    return "";
}

struct Outcome
{
    QByteArray bytes;
    QString error;
};

Outcome run(Call call, const QString& url, const CancelSignal& cancel = CancelSignal())
{
    Outcome outcome;
    switch (call) {
    case Call::Get:
        outcome.bytes = ftpGet(url, &outcome.error, alice, cancel);
        break;
    case Call::GetRange:
        outcome.bytes = ftpGetRange(url, 0, 100000, &outcome.error, alice, cancel);
        break;
    case Call::Stat: {
        QDateTime modified;
        qint64 size = 0;
        ftpStat(url, &outcome.error, &modified, &size, alice, cancel);
        break;
    }
    case Call::List:
        ftpList(url, &outcome.error, alice, cancel);
        break;
    }
    return outcome;
}

// A server scripted by command word: USER, PASS, TYPE and REST succeed, PASV opens the peer's data
// listener, and the replies map answers the rest (502 for words it lacks). `onData` runs when a
// command that moves data (RETR, LIST) finds the data connection; it writes the data itself.
class WordScriptedServer
{
public:
    explicit WordScriptedServer(const QByteArray& greeting = "220 scripted\r\n")
    {
        ok = peer.listen();
        dataPort = peer.listenForData();
        QObject::connect(&peer.dataServer(), &QTcpServer::newConnection,
                         [this] { data = peer.dataServer().nextPendingConnection(); });
        peer.autoRespond(greeting, [this](const QByteArray& line) { onLine(line); });
    }
    QString url(const QString& path = QStringLiteral("f")) const
    {
        return QStringLiteral("ftp://127.0.0.1:%1/%2").arg(peer.port()).arg(path);
    }

    ScriptedFtpPeer peer;
    QMap<QByteArray, QByteArray> replies;
    std::function<void(QTcpSocket* data)> onData;
    QPointer<QTcpSocket> data;
    quint16 dataPort = 0;
    bool ok = false;

private:
    void onLine(const QByteArray& line)
    {
        const QByteArray word = line.left(line.indexOf(' ') < 0 ? line.indexOf('\r') : line.indexOf(' ')).trimmed();
        if (replies.contains(word)) {
            if (!replies.value(word).isEmpty())
                peer.send(replies.value(word));
        } else if (word == "USER") {
            peer.send("331 pass\r\n");
        } else if (word == "PASS") {
            peer.send("230 in\r\n");
        } else if (word == "TYPE") {
            peer.send("200 ok\r\n");
        } else if (word == "REST") {
            peer.send("350 from there\r\n");
        } else if (word == "SIZE") {
            peer.send("213 10\r\n");
        } else if (word == "EPSV") {
            peer.send("500 no\r\n");
        } else if (word == "PASV") {
            peer.send(QStringLiteral("227 ok (127,0,0,1,%1,%2)\r\n").arg(dataPort / 256).arg(dataPort % 256).toLatin1());
        } else if ((word == "RETR" || word == "LIST") && onData && data) {
            peer.send("150 here\r\n");
            onData(data);
        } else if (word == "ABOR") {
            peer.send("225 ok\r\n");
        } else {
            peer.send("502 not here\r\n");
        }
    }
};

// Puts the stall time back even when an assertion ends the test early.
struct StallTimeout
{
    explicit StallTimeout(int ms) : old(ftpStallTimeoutMs()) { setFtpStallTimeoutMs(ms); }
    ~StallTimeout() { setFtpStallTimeoutMs(old); }
    int old;
};

} // namespace

// The data connection's close ends a download: a reset in its place cuts it, even when the
// server then says 226 and never gave the size.
TEST(FtpConnectionEnd, DataResetIsAFailureWithItsReason)
{
    QByteArray body(5000, Qt::Uninitialized);
    for (int i = 0; i < body.size(); ++i)
        body[i] = char(i % 251);
    for (Call call : {Call::Get, Call::GetRange}) {
        for (bool reset : {false, true}) {
            ScriptedDownloadServer server;
            ASSERT_TRUE(server.ok());
            server.sizeReply = "550 SIZE not allowed here\r\n";
            server.body = body;
            server.resetData = reset;
            const Outcome got = run(call, server.url(QStringLiteral("f")));
            const std::string where = std::string(nameOf(call)) + (reset ? ", reset" : ", closed");
            if (reset) {
                EXPECT_TRUE(got.error.contains(
                    QLatin1String("The download was cut by a reset of the connection after 5000 bytes.")))
                    << where << ": " << got.error;
                EXPECT_TRUE(got.bytes.isEmpty()) << where;
            } else {
                EXPECT_TRUE(got.error.isEmpty()) << where << ": " << got.error;
                EXPECT_EQ(got.bytes, body) << where;
            }
        }
    }
}

// Every door through which an FTP server's text reaches a message: none lets control
// characters, a secret or an unbounded length through.
TEST(FtpConnectionEnd, ServerTextEntersMessagesCleanedScrubbedAndCut)
{
    // After the controls go, the secret starts just before the cut, so that a cut before the
    // scrub splits it; a 60,000-character tail follows.
    const QByteArray controls = "\x1b[2J\x1b]0;owned\x07 ";
    const QByteArray text = controls + QByteArray(maxReplyTextLength - 12 - 20, 'r') +
                            "ftp://user:SECRETPASS@host/x " + QByteArray(60000, 't');
    struct Door
    {
        const char* name;
        Call call;
        QByteArray word;    // the command whose reply carries the text
        QByteArray reply;   // its reply; empty: the listing's data carries it
    };
    const Door doors[] = {
        {"550 to RETR", Call::Get, "RETR", "550 " + text + "\r\n"},
        {"550 to RETR in the range call", Call::GetRange, "RETR", "550 " + text + "\r\n"},
        {"multi-line 550 to RETR", Call::Get, "RETR", "550-" + controls + "first\r\n" + text + "\r\n550 end\r\n"},
        {"passive reply without an address", Call::Get, "PASV", "227 " + text + "\r\n"},
        {"550 to MLST", Call::Stat, "MLST", "550 " + text + "\r\n"},
        {"550 to LIST", Call::List, "LIST", "550 " + text + "\r\n"},
        {"listing line saying no such file", Call::List, "", QByteArray()},
        {"530 to PASS", Call::Get, "PASS", "530 " + text + "\r\n"},
    };
    for (const Door& door : doors) {
        WordScriptedServer server;
        ASSERT_TRUE(server.ok);
        if (!door.word.isEmpty()) {
            server.replies.insert(door.word, door.reply);
        } else {
            server.onData = [&server, &text](QTcpSocket* data) {
                data->write(text.left(5000) + ": No such file or directory\r\n");
                data->flush();
                data->disconnectFromHost();
                server.peer.send("226 done\r\n");
            };
        }
        const QString error = run(door.call, server.url()).error;
        EXPECT_FALSE(error.isEmpty()) << door.name;
        EXPECT_FALSE(error.contains(QChar(0x1b)) || error.contains(QChar(0x07))) << door.name << ": " << error.left(80);
        EXPECT_FALSE(error.contains(QLatin1String("SECRET"))) << door.name << ": " << error.right(200);
        EXPECT_LE(error.size(), maxReplyTextLength + 300) << door.name;
    }
}

// A cancel reads as a cancel, whatever the engine was doing when it came.
TEST(FtpConnectionEnd, CancelReadsAsACancel)
{
    struct Case
    {
        const char* name;
        Call call;
        QByteArray word; // the command after which the cancel comes; the server leaves it be
    };
    const Case cases[] = {
        {"during the login", Call::Get, "PASS"},
        {"during ftpGet's transfer", Call::Get, "RETR"},
        {"during ftpGetRange's transfer", Call::GetRange, "RETR"},
        {"during ftpList's transfer", Call::List, "LIST"},
        {"during ftpStat", Call::Stat, "MLST"},
    };
    for (const Case& c : cases) {
        WordScriptedServer server;
        ASSERT_TRUE(server.ok);
        QTimer canceller;
        canceller.setSingleShot(true);
        if (c.word == "RETR" || c.word == "LIST") {
            server.onData = [&canceller](QTcpSocket* data) {
                data->write(QByteArray(3000, 'd'));
                data->flush();
                canceller.start(200);
            };
        } else {
            server.replies.insert(c.word, QByteArray());
        }
        QTimer watcher;
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            if (server.peer.received().contains("\n" + c.word)) {
                watcher.stop();
                if (!canceller.isActive())
                    canceller.start(200);
            }
        });
        watcher.start(20);
        const Outcome got = run(c.call, server.url(), CancelSignal(&canceller, SIGNAL(timeout())));
        EXPECT_EQ(got.error, timedOutOrCanceledText()) << c.name;
        EXPECT_TRUE(got.bytes.isEmpty()) << c.name;
    }
}

// A reply that keeps coming and never ends is named for what it is: not a silence.
TEST(FtpConnectionEnd, ReplyThatNeverEndsIsNamed)
{
    StallTimeout stall(1000);
    struct Case
    {
        const char* name;
        QByteArray greeting;
        QByteArray word;  // the command whose reply never ends; empty: the greeting's
        QByteArray line;  // sent again and again
        QString error;
    };
    const Case cases[] = {
        {"greeting", "220-hello\r\n", "", "220-more\r\n",
         QStringLiteral("The transfer from 127.0.0.1 stalled: the reply to the greeting did not end within 1 seconds.")},
        {"reply to USER", "220 hi\r\n", "USER", "331-more\r\n",
         QStringLiteral("The transfer from 127.0.0.1 stalled: the reply to USER did not end within 1 seconds.")},
        {"a line that never ends", "220 hi\r\n", "USER", "3",
         QStringLiteral("The transfer from 127.0.0.1 stalled: the reply to USER did not end within 1 seconds.")},
    };
    for (const Case& c : cases) {
        WordScriptedServer server(c.greeting);
        ASSERT_TRUE(server.ok);
        QTimer more;
        QObject::connect(&more, &QTimer::timeout, [&] {
            if (server.peer.client())
                server.peer.send(c.line);
        });
        QTimer watcher;
        if (c.word.isEmpty()) {
            server.peer.whenConnected([&more] { more.start(200); });
        } else {
            server.replies.insert(c.word, QByteArray());
            QObject::connect(&watcher, &QTimer::timeout, [&] {
                if (server.peer.received().startsWith(c.word)) {
                    watcher.stop();
                    more.start(200);
                }
            });
            watcher.start(20);
        }
        const Outcome got = run(Call::Get, server.url());
        EXPECT_EQ(got.error, c.error) << c.name;
    }
}
