/*
 * Exercises the blocking FTP calls for whole files, byte ranges, listings and file facts from the
 * outside: each test starts a peer, makes the call and compares the returned bytes, the exact
 * error text and often the commands the server saw. Real servers cover ordinary behaviour,
 * scripted ones cover replies and sizes that a real server would not give. The calls run the event
 * loop while they wait, which is what lets in-process peers and timers act during a call. Time
 * limits, the memory limit, the anonymous password and the time zone are shared by the process, so
 * tests that change them put the old value back.
 */
#include "core/network/NetOptions.h"
#include "core/network/FtpEngine.h"
#include "core/network/FtpTransferCollectors.h"
#include "core/network/FtpTransfers.h"
#include "tests/core/network/FtpTestSupport.h"
#include "tests/core/network/HttpTestPeers.h"
#include "tests/core/network/MemoryProbe.h"
#include "tests/support/PeerRequirement.h"
#include "tests/support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QUrl>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

// Builds data in which lost or shifted blocks show up. As 7 is odd, each full run of 256 bytes
// holds every value once, and i / 256 moves each run on by one: byte 0 is 0, byte 1 is 7, byte 256
// is 1. The pattern repeats after 65536 bytes.
QByteArray allByteValues(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 256) % 256);
    return bytes;
}

// Constant and shared by the tests; those that need active mode change a copy.
const FtpLogin alice{QStringLiteral("alice"), QStringLiteral("secret"), false};

QString urlOf(const PyFtpServer& server, const QString& path)
{
    // The path is filled in last, so percent-encoded bytes in it, such as %20, are not taken for
    // place markers by a further arg().
    return QStringLiteral("ftp://127.0.0.1:%1/%2").arg(server.port()).arg(path);
}

// Fixes the time zone for one test.
class ScopedTimeZone
{
public:
    explicit ScopedTimeZone(const char* tz)
    {
        // The old value is copied into a QByteArray because setenv may invalidate the pointer that
        // getenv returned. m_had keeps an unset variable apart from one set to nothing.
        const char* old = std::getenv("TZ");
        m_had = old != nullptr;
        if (old)
            m_old = old;
        setenv("TZ", tz, 1);
        // Makes the C library take up the new zone for the conversions that follow.
        tzset();
    }
    ~ScopedTimeZone()
    {
        // A variable that was not set before is removed again instead of being left empty.
        if (m_had)
            setenv("TZ", m_old.constData(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    QByteArray m_old;
    bool m_had = false;
};

TEST(FtpTransfersTest, GetReturnsEveryByteInBothModes)
{
    PyFtpServer server;
    ASSERT_TRUE(server.start());
    // The odd 17 bytes make the size no multiple of a usual buffer size, so a partial last block
    // is covered as well.
    const QByteArray bytes = allByteValues(3 * 1024 * 1024 + 17);
    server.writeFile(QStringLiteral("big.bin"), bytes);
    // This loop goes through the overload that takes NetFtpOptions; the large download below uses
    // the one that takes an FtpLogin.
    for (int mode : {int(NetFtpOptions::TransferModePassive), int(NetFtpOptions::TransferModeActive)}) {
        SCOPED_TRACE(mode);
        NetFtpOptions options(new NetFtpOptionsData);
        options.data()->setUsername(QStringLiteral("alice"));
        options.data()->setPassword(QStringLiteral("secret"));
        options.data()->setTransferMode(mode);
        QString error;
        const QByteArray got = ftpGet(urlOf(server, QStringLiteral("big.bin")), &error, options);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        // Comparing inside EXPECT_TRUE prints just the size on failure, not megabytes of data.
        EXPECT_TRUE(got == bytes) << got.size();
    }
    // Large enough that the result's pages are faulted in ahead of the data.
    const QByteArray large = allByteValues(20 * 1024 * 1024 + 5);
    server.writeFile(QStringLiteral("large.bin"), large);
    QString largeError;
    EXPECT_TRUE(ftpGet(urlOf(server, QStringLiteral("large.bin")), &largeError, alice) == large);
    EXPECT_TRUE(largeError.isEmpty()) << largeError.toStdString();

    const QStringList commands = server.commands();
    // Three downloads ran: the passive one and the large one use PASV, the active one uses PORT.
    // PORT carries an address and port that vary, so it is matched by prefix.
    EXPECT_EQ(commands.count(QStringLiteral("PASV")), 2);
    EXPECT_EQ(std::count_if(commands.begin(), commands.end(), [](const QString& c) { return c.startsWith("PORT "); }),
              1);
}

TEST(FtpTransfersTest, GetOverIpv6UsesTheExtendedCommands)
{
    // Checked first, since the server could not bind ::1 on a machine without it.
    if (!hasIpv6Loopback())
        SKIP_OR_FAIL_UNDER_CI("no ::1 on this machine");
    PyFtpServer server;
    ASSERT_TRUE(server.start(QStringLiteral("::1")));
    const QByteArray bytes = allByteValues(200000);
    server.writeFile(QStringLiteral("six.bin"), bytes);
    for (bool active : {false, true}) {
        SCOPED_TRACE(active ? "active" : "passive");
        QString error;
        // A fresh copy each time, because the shared login is constant.
        FtpLogin login = alice;
        login.activeMode = active;
        const QString url = QStringLiteral("ftp://[::1]:%1/six.bin").arg(server.port());
        EXPECT_TRUE(ftpGet(url, &error, login) == bytes);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    }
    const QStringList commands = server.commands();
    EXPECT_TRUE(commands.contains(QStringLiteral("EPSV")));
    // In EPRT the 2 stands for IPv6. The port after the address varies, so the match stops before
    // it, and the single hit belongs to the active pass.
    EXPECT_EQ(commands.filter(QStringLiteral("EPRT |2|::1|")).size(), 1);
}

TEST(FtpTransfersTest, AnonymousLoginUsesTheDefaultPasswordSetting)
{
    PyFtpServer server;
    ASSERT_TRUE(server.start());
    server.writeFile(QStringLiteral("a.txt"), "abc");
    // The default password belongs to the whole process; it is saved here and restored right after
    // the two calls, before the results are checked.
    const QString old = anonymousFtpPassword();
    setAnonymousFtpPassword(QStringLiteral("tester123@"));
    NetFtpOptions options(new NetFtpOptionsData);
    // No user name is set, which makes the login anonymous. The password in the options must then
    // give way to the default setting.
    options.data()->setPassword(QStringLiteral("ignored"));
    QString error;
    const QByteArray got = ftpGet(urlOf(server, QStringLiteral("a.txt")), &error, options);
    QString noOptionsError;
    const QByteArray again = ftpGet(urlOf(server, QStringLiteral("a.txt")), &noOptionsError);
    setAnonymousFtpPassword(old);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(got, QByteArray("abc"));
    EXPECT_EQ(again, QByteArray("abc"));
    // The call must leave the caller's options as they were and not write the anonymous login into
    // them.
    EXPECT_TRUE(options.constData()->username().isEmpty());
    EXPECT_EQ(options.constData()->password(), QStringLiteral("ignored"));
    const QStringList commands = server.commands();
    EXPECT_EQ(commands.count(QStringLiteral("USER anonymous")), 2);
    // Two matches show that the call with options and the call without them sent the same default
    // password.
    EXPECT_EQ(commands.count(QStringLiteral("PASS tester123@")), 2);
}

TEST(FtpTransfersTest, UrlWithoutPortUsesPort21)
{
    ScriptedFtpPeer peer;
    // The URL under test names no port, so the peer has to hold the real port 21, which usually
    // takes privileges.
    if (!peer.listen(QHostAddress(QStringLiteral("127.0.0.1")), 21))
        SKIP_OR_FAIL_UNDER_CI("port 21 cannot be bound here (it takes root and a free port)");
    // A server that greets with a refusal and hangs up.
    peer.autoRespond("421 closing\r\n", [](const QByteArray&) {});
    QString error;
    // Setting the hook after autoRespond is early enough: the connection is accepted while ftpGet
    // runs the event loop.
    peer.whenConnected([&] { peer.client()->disconnectFromHost(); });
    ftpGet(QStringLiteral("ftp://127.0.0.1/x"), &error, alice);
    // A client shows that the call did reach port 21. Without this, an error alone could come from
    // a connection made elsewhere.
    EXPECT_NE(peer.client(), nullptr);
    EXPECT_EQ(error, QStringLiteral("Connection lost to 127.0.0.1."));
}

TEST(FtpTransfersTest, RangeDownloads)
{
    PyFtpServer server;
    ASSERT_TRUE(server.start());
    const QByteArray small = allByteValues(150);
    const QByteArray large = allByteValues(4 * 1024 * 1024);
    server.writeFile(QStringLiteral("small.bin"), small);
    server.writeFile(QStringLiteral("large.bin"), large);

    // Refused first: the server logs in its own process, so whatever the
    // refused call sent would be logged before the later calls' lines.
    QString refused;
    // The start lies behind the end, so the range is refused with a text that names both numbers.
    EXPECT_EQ(ftpGetRange(urlOf(server, QStringLiteral("small.bin")), 200, 100, &refused, alice), QByteArray());
    EXPECT_EQ(refused, QStringLiteral("Invalid byte range 200 to 100."));

    QString error;
    // The file has 150 bytes, so the range 100 to 200 yields the last 50 and that is no error.
    EXPECT_EQ(ftpGetRange(urlOf(server, QStringLiteral("small.bin")), 100, 200, &error, alice), small.mid(100));
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    // The end is exclusive: 1000 to 3000 gives 2000 bytes, from offset 1000 up to 2999.
    EXPECT_EQ(ftpGetRange(urlOf(server, QStringLiteral("large.bin")), 1000, 3000, &error, alice),
              large.mid(1000, 2000));
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    // Equal ends are a valid, empty range, unlike the reversed one above.
    EXPECT_EQ(ftpGetRange(urlOf(server, QStringLiteral("small.bin")), 10, 10, &error, alice), QByteArray());
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();

    // The first transfer's commands are the valid call's: the refused one sent none.
    QStringList commands = server.commands();
    const int type = commands.indexOf(QStringLiteral("TYPE I"));
    ASSERT_GE(type, 0);
    EXPECT_EQ(commands.value(type + 1), QStringLiteral("REST 100"));
    EXPECT_TRUE(commands.contains(QStringLiteral("REST 1000")));
    // The 2000 bytes wanted from the 4 MiB file end long before the file does, so the client has
    // to break that transfer off.
    EXPECT_TRUE(commands.contains(QStringLiteral("ABOR")));
}

TEST(FtpTransfersTest, StatReadsSizeAndModifyTime)
{
    // In POSIX notation EST5 lies five hours behind UTC and has no summer time, so 12:30 UTC must
    // read as 07:30 local time.
    ScopedTimeZone tz("EST5");
    PyFtpServer server;
    ASSERT_TRUE(server.start());
    server.writeFile(QStringLiteral("s.bin"), QByteArray(2048, 'x'));
    const QDateTime when(QDate(2024, 1, 5), QTime(12, 30, 0), Qt::UTC);
    {
        // The inner scope closes the file before the server is asked about it.
        QFile file(server.root() + "/s.bin");
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
    }
    QString error;
    QDateTime modified;
    qint64 size = -1;
    ASSERT_TRUE(ftpStat(urlOf(server, QStringLiteral("s.bin")), &error, &modified, &size, alice))
        << error.toStdString();
    EXPECT_EQ(size, 2048);
    // QDateTime compares points in time, whatever the zone. The two checks below therefore pin
    // down that the result is given in local time.
    EXPECT_EQ(modified, when);
    EXPECT_EQ(modified.timeSpec(), Qt::LocalTime);
    EXPECT_EQ(modified.time(), QTime(7, 30, 0));

    // A failed call must leave the caller's time as it was, here still invalid.
    QDateTime untouched;
    EXPECT_FALSE(ftpStat(urlOf(server, QStringLiteral("missing")), &error, &untouched, &size, alice));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Error connecting to 127.0.0.1. "))) << error.toStdString();
    EXPECT_FALSE(untouched.isValid());
}

TEST(FtpTransfersTest, StatAgainstAServerWithoutMlstFails)
{
    VsftpdServer server;
    // Needs an installed vsftpd, so a failed start goes to the skip macro and not to an assertion.
    if (!server.start())
        SKIP_OR_FAIL_UNDER_CI("vsftpd did not start");
    server.writeFile(QStringLiteral("v.txt"), "vsftpd");
    QString error;
    QDateTime modified;
    qint64 size = -1;
    const QString url = QStringLiteral("ftp://127.0.0.1:%1/v.txt").arg(server.port());
    // The default FtpLogin stands for an anonymous user, the one kind of login this server's
    // configuration admits.
    EXPECT_FALSE(ftpStat(url, &error, &modified, &size, FtpLogin()));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Error connecting to 127.0.0.1. "))) << error.toStdString();
    // The size keeps its starting value, so a caller can tell a failed call from an empty file.
    EXPECT_EQ(size, -1);

    // The same server serves downloads and listings.
    QString getError;
    // Shows that the failure above comes from the way facts are asked for and not from the login
    // or the path.
    EXPECT_EQ(ftpGet(url, &getError, FtpLogin()), QByteArray("vsftpd"));
    EXPECT_TRUE(getError.isEmpty()) << getError.toStdString();
    QString listError;
    const auto entries = ftpList(QStringLiteral("ftp://127.0.0.1:%1/").arg(server.port()), &listError, FtpLogin());
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].name(), QStringLiteral("v.txt"));
    EXPECT_EQ(entries[0].size(), 6);
}

TEST(FtpTransfersTest, StatReplyFacts)
{
    // Fixed so that the conversion to local time does not depend on the machine's zone.
    ScopedTimeZone tz("UTC");
    struct Case
    {
        const char* detail;
        bool valid;
        qint64 size;
    };
    // The facts stand on the second line of the reply. Names match in lower case only, so "Size"
    // is not found and the size stays -1; a fraction of a second spoils the time but not the size;
    // blanks around names and values are dropped.
    const Case cases[] = {
        {"Listing\r\n type=file;size=2048;modify=20240105123000; f\r\nEnd", true, 2048},
        {"Listing\r\n Size=2048;Modify=20240105123000; f\r\nEnd", false, -1},
        {"Listing\r\n size=1;modify=20240105123000.5; f\r\nEnd", false, 1},
        {"Listing\r\n size = 7 ; modify = 20240105123000 ; f\r\nEnd", true, 7},
        {"only one line", false, -1}, // unknown, not an empty file
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.detail);
        // The engine is never connected; it is there because the reader's constructor takes one.
        // Replies are handed to the reader directly.
        QtDepricated::QFtp engine;
        QString error;
        FtpStatReader reader(&engine, &error);
        reader.commandReply(250, QString::fromLatin1(c.detail));
        // A reply with another code must change nothing, though it carries well-formed facts: size
        // 99 or the year 2020 would show up in the checks below.
        reader.commandReply(200, QStringLiteral("x\r\n size=99;modify=20200101000000;"));
        EXPECT_EQ(reader.modified().isValid(), c.valid);
        if (c.valid) {
            EXPECT_EQ(reader.modified(), QDateTime(QDate(2024, 1, 5), QTime(12, 30), Qt::UTC));
        }
        EXPECT_EQ(reader.size(), c.size);
    }
}

TEST(FtpTransfersTest, ListEntriesAndEmptyDirectory)
{
    PyFtpServer server;
    ASSERT_TRUE(server.start());
    server.writeFile(QStringLiteral("d/one.txt"), "1");
    server.writeFile(QStringLiteral("d/two.txt"), "22");
    // Made directly on disk, so the folder exists and holds nothing.
    QDir(server.root()).mkpath(QStringLiteral("empty"));
    QString error;
    auto entries = ftpList(urlOf(server, QStringLiteral("d")), &error, alice);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    // The server's order is not part of the contract, so the entries are sorted before they are
    // checked by index.
    std::sort(entries.begin(), entries.end(),
              [](const QtDepricated::QUrlInfo& a, const QtDepricated::QUrlInfo& b) { return a.name() < b.name(); });
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].name(), QStringLiteral("one.txt"));
    EXPECT_EQ(entries[1].size(), 2);
    EXPECT_TRUE(entries[1].isFile());

    // An empty folder and a failed listing both give no entries; the empty error text is what
    // tells them apart.
    QString emptyError;
    EXPECT_TRUE(ftpList(urlOf(server, QStringLiteral("empty")), &emptyError, alice).isEmpty());
    EXPECT_TRUE(emptyError.isEmpty()) << emptyError.toStdString();
}

TEST(FtpTransfersTest, ErrorTexts)
{
    PyFtpServer server;
    ASSERT_TRUE(server.start());
    QString error;
    // The server knows alice but not this password, so the login itself is what fails.
    ftpGet(urlOf(server, QStringLiteral("x")), &error, FtpLogin{QStringLiteral("alice"), QStringLiteral("wrong")});
    EXPECT_EQ(error, QStringLiteral("Authorization Required.\nClick the Authenticate button to provide a "
                                    "username/password."));

    error.clear();
    EXPECT_TRUE(ftpGet(urlOf(server, QStringLiteral("missing.bin")), &error, alice).isEmpty());
    EXPECT_TRUE(error.startsWith(QStringLiteral("Error connecting to 127.0.0.1. Downloading file failed: ")))
        << error.toStdString();
    // The server's text becomes part of the message and must not bring its line end along.
    EXPECT_FALSE(error.contains(QLatin1Char('\n')));

    quint16 closedPort = 0;
    {
        // Binding and closing a listener finds a port on which nothing listens, so the connection
        // is refused at once instead of timing out.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    error.clear();
    ftpGet(QStringLiteral("ftp://127.0.0.1:%1/x").arg(closedPort), &error, alice);
    EXPECT_EQ(error, QStringLiteral("FTP connection to 127.0.0.1 refused."));

    PyFtpServer dropping;
    // This fault makes the server drop the client when RETR arrives, after a normal login.
    ASSERT_TRUE(dropping.start(QStringLiteral("127.0.0.1"), QStringLiteral("drop-on-retr")));
    dropping.writeFile(QStringLiteral("f"), "data");
    error.clear();
    ftpGet(urlOf(dropping, QStringLiteral("f")), &error, alice);
    EXPECT_EQ(error, QStringLiteral("Connection lost to 127.0.0.1."));
}

TEST(FtpTransfersTest, StalledDownloadEnds)
{
    PyFtpServer server;
    ASSERT_TRUE(server.start(QStringLiteral("127.0.0.1"), QStringLiteral("stall-retr")));
    server.writeFile(QStringLiteral("f"), "data");
    const int old = ftpStallTimeoutMs();
    // The limit is process-wide. It is shortened to keep the test quick and put back before the
    // results are checked; the message gives it in seconds, so 1000 ms reads as "1 seconds".
    setFtpStallTimeoutMs(1000);
    QString error;
    const QByteArray got = ftpGet(urlOf(server, QStringLiteral("f")), &error, alice);
    QString rangeError;
    // The range download has to notice the stall in the same way and report it in the same words.
    ftpGetRange(urlOf(server, QStringLiteral("f")), 0, 2, &rangeError, alice);
    setFtpStallTimeoutMs(old);
    EXPECT_TRUE(got.isEmpty());
    EXPECT_EQ(error, QStringLiteral("The transfer from 127.0.0.1 stalled: no data for 1 seconds."));
    EXPECT_EQ(rangeError, error);
}

TEST(FtpTransfersTest, CancelEndsTheDownloadWithAnError)
{
    PyFtpServer server;
    ASSERT_TRUE(server.start(QStringLiteral("127.0.0.1"), QStringLiteral("stall-retr")));
    server.writeFile(QStringLiteral("f"), "data");
    // Cancel once the download has started (the server then sends nothing).
    QTimer canceller;
    canceller.setSingleShot(true);
    QTimer watcher;
    // The watcher polls the server's log from the event loop that ftpGet runs while it waits, so
    // the cancel comes after RETR has been logged and not during the login.
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (!server.commands().filter(QStringLiteral("RETR")).isEmpty()) {
            // Without the stop, the watcher would restart the 100 ms canceller every 50 ms and it
            // would not fire.
            watcher.stop();
            canceller.start(100);
        }
    });
    watcher.start(50);
    QString error;
    const QByteArray got
        = ftpGet(urlOf(server, QStringLiteral("f")), &error, alice, CancelSignal(&canceller, SIGNAL(timeout())));
    EXPECT_TRUE(got.isEmpty());
    // A cancelled call reports the same text as one that timed out.
    EXPECT_EQ(error, ftpTimeoutText());
    // The server logs in its own process, so the ABOR line may appear only after the call has
    // returned.
    EXPECT_TRUE(waitFor([&server] { return server.commands().contains(QStringLiteral("ABOR")); }));
}

TEST(FtpTransfersTest, ListingTimesOutWithTheEntriesSoFar)
{
    ScriptedFtpPeer peer;
    ASSERT_TRUE(peer.listen());
    const int old = ftpReplyTimeoutMs();
    // Changed after the assertion above, so an early return there leaves the process-wide value
    // alone.
    setFtpReplyTimeoutMs(4000);
    const quint16 dataPort = peer.listenForData();
    QPointer<QTcpSocket> data;
    QObject::connect(&peer.dataServer(), &QTcpServer::newConnection,
                     [&] { data = peer.dataServer().nextPendingConnection(); });
    // USER is answered with 230, so no password exchange is needed. Commands without a branch here
    // get no answer.
    peer.autoRespond("220 hi\r\n", [&](const QByteArray& line) {
        if (line.startsWith("USER"))
            peer.send("230 in\r\n");
        else if (line.startsWith("TYPE"))
            peer.send("200 ok\r\n");
        else if (line.startsWith("PASV"))
            peer.send(QStringLiteral("227 ok (127,0,0,1,%1,%2)\r\n").arg(dataPort / 256).arg(dataPort % 256).toLatin1());
        else if (line.startsWith("LIST") && data) {
            // One entry is sent, then neither a closing reply nor the end of the data connection
            // follows. The call can end only through its time limit.
            peer.send("150 listing\r\n");
            data->write("-rw-r--r-- 1 a b 5 Mar 05  2019 first\r\n");
            data->flush();
        }
    });
    QString error;
    const auto entries
        = ftpList(QStringLiteral("ftp://127.0.0.1:%1/").arg(peer.port()), &error, alice);
    setFtpReplyTimeoutMs(old);
    // The entry that did arrive is returned together with the error; a timeout does not discard
    // it.
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].name(), QStringLiteral("first"));
    EXPECT_EQ(error, ftpTimeoutText());
}

// Names as servers list them today (UTF-8), fetched back by the names listed.
void expectNamesRoundTrip(quint16 port, const FtpLogin& login, const QMap<QString, QByteArray>& files)
{
    // Compares the complete set of names, so an extra file in the folder fails the check just as a
    // missing one does. The caller must have written exactly the given files.
    QString error;
    const auto entries = ftpList(QStringLiteral("ftp://127.0.0.1:%1/").arg(port), &error, login);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    QStringList listed;
    for (const auto& entry : entries)
        listed << entry.name();
    listed.sort();
    QStringList expected = files.keys();
    expected.sort();
    EXPECT_EQ(listed, expected);
    for (const QString& name : listed) {
        SCOPED_TRACE(name.toStdString());
        // QUrl does the percent-encoding, so spaces and non-ASCII letters travel the way a
        // caller's URL would carry them.
        QUrl url;
        url.setScheme(QStringLiteral("ftp"));
        url.setHost(QStringLiteral("127.0.0.1"));
        url.setPort(port);
        url.setPath(QLatin1Char('/') + name);
        QString getError;
        EXPECT_EQ(ftpGet(url.toString(), &getError, login), files.value(name));
        EXPECT_TRUE(getError.isEmpty()) << getError.toStdString();
    }
}

// The names cover a space and UTF-8 sequences of two and three bytes. The literals are split where
// a letter such as c or d follows an escape, because \x would otherwise take it as a further hex
// digit.
const QString kUnicodeNames[] = {QStringLiteral("with space.txt"), QString::fromUtf8("\xc3\xbcn\xc3\xaf"
                                 "c\xc3\xb8""d\xc3\xa9.txt"), QString::fromUtf8("\xe6\x95\xb0\xe6\x8d\xae.txt")};

TEST(FtpTransfersTest, Utf8NamesListAndDownloadFromPyftpdlib)
{
    PyFtpServer server;
    ASSERT_TRUE(server.start());
    QMap<QString, QByteArray> files;
    for (const QString& name : kUnicodeNames) {
        files.insert(name, name.toUtf8() + " content");
        // Writes the UTF-8 bytes as the name on disk, independent of the locale the test runs in.
        ASSERT_TRUE(writeRawNamedFile(server.root(), name.toUtf8(), files.value(name)));
    }
    expectNamesRoundTrip(server.port(), alice, files);
}

TEST(FtpTransfersTest, Utf8AndLatin1NamesFromVsftpd)
{
    VsftpdServer server;
    if (!server.start())
        SKIP_OR_FAIL_UNDER_CI("vsftpd did not start");
    QMap<QString, QByteArray> files;
    for (const QString& name : kUnicodeNames) {
        files.insert(name, name.toUtf8() + " content");
        ASSERT_TRUE(writeRawNamedFile(server.rootPath(), name.toUtf8(), files.value(name)));
    }
    // vsftpd lists names as the bytes on disk: a Latin-1 name is not UTF-8
    // and reads as Latin-1.
    const QByteArray latin1Name("caf\xe9.txt");
    ASSERT_TRUE(writeRawNamedFile(server.rootPath(), latin1Name, "latin"));
    QString error;
    const auto entries = ftpList(QStringLiteral("ftp://127.0.0.1:%1/").arg(server.port()), &error, FtpLogin());
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    QStringList listed;
    for (const auto& entry : entries)
        listed << entry.name();
    EXPECT_TRUE(listed.contains(QString::fromLatin1(latin1Name))) << listed.join(' ').toStdString();
    // The round trip below expects just the names in the map, so this file has to go first.
    ASSERT_TRUE(removeRawNamedFile(server.rootPath(), latin1Name));
    expectNamesRoundTrip(server.port(), FtpLogin(), files);
}

// Servers whose data connection closes before the size they announced, or
// after more: the call fails instead of returning what came.
TEST(FtpTransfersTest, BytesReceivedMustMatchTheAnnouncedSize)
{
    struct Case
    {
        const char* sizeReply;
        int bodySize;
        const char* error; // empty: the body comes back
    };
    // With a size announced, the bytes must match it exactly: 5000 of 10240 is too few, 12000 too
    // many. With SIZE refused there is nothing to compare, so whatever arrives before the close is
    // the file.
    const Case cases[] = {
        {"213 10240\r\n", 5000, "The transfer from 127.0.0.1 ended after 5000 of 10240 bytes."},
        {"213 10240\r\n", 12000, "The transfer from 127.0.0.1 brought 12000 bytes, more than the 10240 bytes announced."},
        {"213 10240\r\n", 10240, ""},
        {"213 0\r\n", 0, ""},
        {"550 SIZE not allowed in ASCII mode\r\n", 5000, ""},
        // No size: the result grows many times while the data flows in.
        {"550 SIZE not allowed in ASCII mode\r\n", 3 * 1024 * 1024 + 7, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sizeReply) + std::to_string(c.bodySize));
        ScriptedDownloadServer server;
        ASSERT_TRUE(server.ok());
        server.sizeReply = c.sizeReply;
        server.body = allByteValues(c.bodySize);
        QString error;
        const QByteArray got = ftpGet(server.url(QStringLiteral("f.bin")), &error, alice);
        EXPECT_EQ(error, QString::fromLatin1(c.error));
        // A case with an error text expects no data at all, not the part that came.
        EXPECT_EQ(got, *c.error ? QByteArray() : server.body);
    }
}

TEST(FtpTransfersTest, RangeEndingBeforeTheFileDoesFails)
{
    ScriptedDownloadServer server;
    ASSERT_TRUE(server.ok());
    server.sizeReply = "213 10240\r\n";
    server.body = allByteValues(3000);
    QString error;
    // The range needs 8000 bytes and the announced 10240 would cover them, so 8000 is the figure
    // the 3000 received are measured against.
    EXPECT_EQ(ftpGetRange(server.url(QStringLiteral("f.bin")), 0, 8000, &error, alice), QByteArray());
    EXPECT_EQ(error, QStringLiteral("The transfer from 127.0.0.1 ended after 3000 of 8000 bytes."));
}

// A range is bounded by what the server can give: far past the end of a small file it costs
// the file, whether the server names the file's size or not.
TEST(FtpTransfersTest, RangePastASmallFileCostsTheFile)
{
    const QByteArray file = allByteValues(10 * 1024);
    // Below 2^31, so the range is not turned down as too large and the memory it really costs can
    // be measured.
    const qint64 far = 1900000000;
    PyFtpServer server;
    ASSERT_TRUE(server.start());
    server.writeFile(QStringLiteral("small.bin"), file);
    ScriptedDownloadServer unsized;
    ASSERT_TRUE(unsized.ok());
    // With SIZE refused, the client cannot cut the range down to the file beforehand.
    unsized.sizeReply = "550 no size\r\n";
    unsized.body = file;
    struct Case
    {
        const char* name;
        QString url;
        qint64 from;
    };
    // The unsized case starts at 0 because the scripted server accepts REST but still sends its
    // whole body.
    for (const Case& c : {Case{"sized, from the start", urlOf(server, QStringLiteral("small.bin")), 0},
                          Case{"sized, from inside", urlOf(server, QStringLiteral("small.bin")), 4000},
                          Case{"unsized", unsized.url(QStringLiteral("small.bin")), 0}}) {
        SCOPED_TRACE(c.name);
        // The peak is reset for each case, so growth is measured for this call and not for an
        // earlier one.
        ASSERT_TRUE(resetPeakResident());
        const qint64 before = processStatusBytes("VmRSS");
        QString error;
        const QByteArray bytes = ftpGetRange(c.url, c.from, c.from + far, &error, alice);
        const qint64 grown = processStatusBytes("VmHWM") - before;
        // From 4000 this leaves 6240 of the file's 10240 bytes.
        EXPECT_EQ(bytes, file.mid(int(c.from)));
        EXPECT_EQ(error, QString());
        // The bound is 64 MiB: ample for a 10 KiB file, yet far below the 1.9 GB the range spans.
        EXPECT_LT(grown, qint64(64) << 20) << grown;
    }
}

// A file larger than one byte array can hold is refused as soon as its size
// is known: before RETR when SIZE announces it, else when the bytes pass it.
TEST(FtpTransfersTest, DownloadsPastWhatMemoryCanHoldFail)
{
    {
        ScriptedDownloadServer server;
        ASSERT_TRUE(server.ok());
        server.sizeReply = "213 2684354560\r\n"; // 2.5 GiB
        server.body = allByteValues(1000);
        QString error;
        EXPECT_TRUE(ftpGet(server.url(QStringLiteral("huge.bin")), &error, alice).isEmpty());
        // The limit is still the default here, so the expected text asks for it instead of fixing
        // a number.
        EXPECT_EQ(error, QStringLiteral("The download from 127.0.0.1 is 2684354560 bytes, more than the %1 bytes a "
                                        "download into memory can hold.")
                             .arg(ftpMemoryLimit()));
        // The file is refused on its announced size alone, so the transfer must not have been
        // requested.
        EXPECT_FALSE(server.commands().contains(QStringLiteral("RETR huge.bin")));
    }

    const qint64 old = ftpMemoryLimit();
    // A small limit lets the remaining cases pass it with little data. It holds for the process
    // and is restored at the end.
    setFtpMemoryLimit(64 * 1024);
    {
        // No size announced: the bytes themselves pass the limit.
        ScriptedDownloadServer server;
        ASSERT_TRUE(server.ok());
        server.sizeReply = "550 no size\r\n";
        // 3 MiB against a limit of 64 KiB, with no size to warn beforehand, so the check has to
        // act while data is arriving.
        server.body = allByteValues(3 * 1024 * 1024);
        QString error;
        EXPECT_TRUE(ftpGet(server.url(QStringLiteral("f.bin")), &error, alice).isEmpty());
        EXPECT_EQ(error, QStringLiteral("The download from 127.0.0.1 passed 65536 bytes, the most a download into "
                                        "memory can hold."));
    }
    {
        // A real server announcing a file past the limit, in both modes.
        PyFtpServer server;
        ASSERT_TRUE(server.start());
        // 200 * 1024 is the 204800 bytes that the expected message names.
        server.writeFile(QStringLiteral("big.bin"), allByteValues(200 * 1024));
        for (bool active : {false, true}) {
            FtpLogin login = alice;
            login.activeMode = active;
            QString error;
            EXPECT_TRUE(ftpGet(urlOf(server, QStringLiteral("big.bin")), &error, login).isEmpty());
            EXPECT_EQ(error, QStringLiteral("The download from 127.0.0.1 is 204800 bytes, more than the 65536 bytes "
                                            "a download into memory can hold."));
        }
        // Checked before the next download, which does send RETR.
        EXPECT_TRUE(server.commands().filter(QStringLiteral("RETR")).isEmpty());
        QString error;
        // Exactly 65536 bytes: the limit itself is still allowed, and one refused download does
        // not hinder the next.
        server.writeFile(QStringLiteral("fits.bin"), allByteValues(64 * 1024));
        EXPECT_EQ(ftpGet(urlOf(server, QStringLiteral("fits.bin")), &error, alice), allByteValues(64 * 1024));
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    }
    setFtpMemoryLimit(old);
}

// Memory that cannot be had ends a download or a range with that reason; no allocation
// failure escapes the call.
TEST(FtpTransfersTest, RunningOutOfMemoryEndsTheCallWithItsReason)
{
    for (const QString& kind : {QStringLiteral("ftp"), QStringLiteral("ftp-range")}) {
        SCOPED_TRACE(kind.toStdString());
        ScriptedDownloadServer server;
        ASSERT_TRUE(server.ok());
        server.sizeReply = "213 1900000000\r\n";
        server.body = allByteValues(8 << 20);
        QStringList arguments{kind, server.url(QStringLiteral("big.bin"))};
        // The range covers all the announced bytes, so both kinds of call ask for the same amount
        // and must give the same message.
        if (kind == QLatin1String("ftp-range"))
            arguments << QStringLiteral("0") << QStringLiteral("1900000000");
        // 3 << 29 is 1610612736 bytes, less than the 1900000000 announced, so room for the whole
        // file cannot be had.
        const ProbeRun run = runMemoryProbe(arguments, qint64(3) << 29);
        // A normal exit shows that the failed allocation was turned into an error inside the call
        // and did not end the program.
        EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;
        EXPECT_TRUE(run.output.startsWith(
            QStringLiteral("Not enough memory for 1900000000 bytes of the download from 127.0.0.1.\n")))
            << run.output;
    }
}

TEST(FtpTransfersTest, OverLongReplyLineIsNotALoginFailure)
{
    ScriptedDownloadServer server;
    ASSERT_TRUE(server.ok());
    // The reply opens with a proper 331 code but its line runs to 100 KiB. The error must name the
    // line's length and not ask for a user name and password.
    server.userReply = "331 " + QByteArray(100 * 1024, 'x') + "\r\n";
    QString error;
    ftpGet(server.url(QStringLiteral("f")), &error, alice);
    EXPECT_EQ(error, QStringLiteral("Error connecting to 127.0.0.1. Reply line from the server too long"));
}

TEST(FtpTransfersTest, RefusedPassiveAddressIsNamed)
{
    if (!hasIpv6Loopback())
        SKIP_OR_FAIL_UNDER_CI("no ::1 on this machine");
    // Control on ::1, data only on 127.0.0.1: the data connection goes to the
    // control peer, where nothing listens.
    ScriptedDownloadServer server(QHostAddress::LocalHostIPv6, QHostAddress::LocalHost);
    ASSERT_TRUE(server.ok());
    server.sizeReply = "213 5\r\n";
    server.body = "hello";
    QString error;
    EXPECT_TRUE(ftpGet(server.url(QStringLiteral("f")), &error, alice).isEmpty());
    // The port in the middle of the message differs from run to run, so the text is checked from
    // both ends.
    EXPECT_TRUE(error.startsWith(QStringLiteral("The passive address that ::1 gave for the data connection was "
                                                "refused. Downloading file failed: Connection refused for data "
                                                "connection to ::1 port ")))
        << error.toStdString();
    EXPECT_TRUE(error.endsWith(QStringLiteral(" (the server named 127.0.0.1)"))) << error.toStdString();
}

} // namespace

// A CR, LF or NUL in the path (percent-encoded in the URL), the user name or the password
// would end the command it goes in and start one of the server's choosing: each call fails
// before anything is sent, and the files the injected commands name are untouched.
TEST(FtpTransfersTest, PathOrLoginThatWouldInjectCommandsIsRefused)
{
    PyFtpServer server;
    ASSERT_TRUE(server.start());
    server.writeFile(QStringLiteral("1k.bin"), allByteValues(1024));
    const QString host = QStringLiteral("127.0.0.1");
    // Builds the expected text from the kind of value that holds the forbidden character, so each
    // case also checks that the right one is blamed.
    auto refusal = [&](const char* what) {
        return QStringLiteral("The FTP %1 for %2 holds a line break or NUL character; nothing was sent.")
            .arg(QLatin1String(what), host);
    };
    const FtpLogin badPassword{QStringLiteral("alice"), QStringLiteral("secret\r\nDELE victim.txt"), false};
    const FtpLogin badUser{QStringLiteral("alice\r\nDELE victim.txt"), QStringLiteral("secret"), false};
    // The NUL is added as a QChar because a plain C string would end at it.
    const FtpLogin nulPassword{QStringLiteral("alice"), QStringLiteral("sec") + QChar(0) + "ret", false};
    enum Call { Get, Range, List, Stat };
    struct Case {
        Call call;
        const char* path;
        FtpLogin login;
        const char* what;
    };
    // %0D, %0A and %00 decode to CR, LF and NUL. The cases spread these over the four calls, and a
    // bare LF has to be refused just like the CR LF pair.
    const Case cases[] = {
        {Get, "1k.bin%0D%0ADELE%20/victim.txt", alice, "path"},
        {Range, "1k.bin%0ADELE%20/victim.txt", alice, "path"},
        {List, "sub%0D%0AMKD%20/made", alice, "path"},
        {Stat, "1k.bin%0D%0ARMD%20/sub", alice, "path"},
        {Get, "1k.bin%00", alice, "path"},
        {Get, "1k.bin", badPassword, "password"},
        {List, "sub", badUser, "user name"},
        {Stat, "1k.bin", nulPassword, "password"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.login.username.toStdString());
        // Puts the folder into the same state for each case: the file and "sub" exist, "made" does
        // not. Whatever a command from an earlier case might have done cannot hide or fake a
        // result.
        server.writeFile(QStringLiteral("victim.txt"), "keep me");
        QDir(server.root()).mkdir(QStringLiteral("sub"));
        QDir(server.root()).rmdir(QStringLiteral("made"));
        // The log grows over the cases, so its length is taken now and compared after the call. An
        // equal length means that not even a USER line went out.
        const int commandsBefore = server.commands().size();
        const QString url = urlOf(server, QLatin1String(c.path));
        QString error;
        switch (c.call) {
        case Get:
            EXPECT_TRUE(ftpGet(url, &error, c.login).isEmpty());
            break;
        case Range:
            EXPECT_TRUE(ftpGetRange(url, 0, 10, &error, c.login).isEmpty());
            break;
        case List:
            EXPECT_TRUE(ftpList(url, &error, c.login).isEmpty());
            break;
        case Stat: {
            QDateTime modified;
            qint64 size = -1;
            EXPECT_FALSE(ftpStat(url, &error, &modified, &size, c.login));
            break;
        }
        }
        EXPECT_EQ(error, refusal(c.what));
        settle(); // an injected command would have run by now
        // One check for each kind of command tried: DELE would remove the file, RMD the folder
        // "sub", and MKD would create "made".
        EXPECT_EQ(server.readFile(QStringLiteral("victim.txt")), QByteArray("keep me"));
        EXPECT_TRUE(QDir(server.root()).exists(QStringLiteral("sub")));
        EXPECT_FALSE(QDir(server.root()).exists(QStringLiteral("made")));
        EXPECT_EQ(server.commands().size(), commandsBefore) << server.commands().join(" | ").toStdString();
    }
}

// Ranges that careless callers and lying servers make: the result is the part of the file the
// range covers, or a failure with its reason, never more memory than the bytes that came.
TEST(FtpTransfersTest, OddRangesAndLyingSizes)
{
    const QByteArray file = allByteValues(10 * 1024);
    // 2^62 is 4611686018427387904, the number in the expected message. It fits a qint64 but no
    // byte array.
    const qint64 huge = qint64(1) << 62;
    PyFtpServer server;
    ASSERT_TRUE(server.start());
    server.writeFile(QStringLiteral("small.bin"), file);
    const QString url = urlOf(server, QStringLiteral("small.bin"));
    struct Case
    {
        const char* name;
        qint64 from;
        qint64 to;
        bool active;
        QByteArray expected;
        QString error;
    };
    // A range that starts right at the end of the file, 10240 to 10340, is empty and no error. The
    // backward and the oversized range fail with their own texts.
    for (const Case& c : {Case{"start at the end", file.size(), file.size() + 100, false, QByteArray(), QString()},
                          Case{"empty range", 100, 100, false, QByteArray(), QString()},
                          Case{"backward range", 100, 50, false, QByteArray(),
                               QStringLiteral("Invalid byte range 100 to 50.")},
                          Case{"end past what memory holds", 0, huge, false, QByteArray(),
                               QStringLiteral("The byte range 0 to 4611686018427387904 is too large.")},
                          Case{"active mode", 1000, 3000, true, file.mid(1000, 2000), QString()}}) {
        SCOPED_TRACE(c.name);
        FtpLogin login = alice;
        login.activeMode = c.active;
        // Reset for each case so that the peak read below belongs to this call.
        ASSERT_TRUE(resetPeakResident());
        const qint64 before = processStatusBytes("VmRSS");
        QString error;
        const QByteArray bytes = ftpGetRange(url, c.from, c.to, &error, login);
        const qint64 grown = processStatusBytes("VmHWM") - before;
        EXPECT_EQ(bytes, c.expected);
        EXPECT_EQ(error, c.error);
        EXPECT_LT(grown, qint64(64) << 20) << grown;
    }
    // The server's SIZE is wrong either way, or absurd.
    struct Lie
    {
        const char* name;
        QByteArray sizeReply;
        qint64 to;
        QByteArray expected;
        QString error;
    };
    // A size below the true one must not cut the range: 8000 bytes come back though 5000 were
    // announced. A size above it is believed, so the call expects the range's full 15000 bytes and
    // fails when the data ends at 10240.
    for (const Lie& c : {Lie{"smaller than sent", "213 5000\r\n", 8000, file.left(8000), QString()},
                         Lie{"larger than sent", "213 20000\r\n", 15000, QByteArray(),
                             QStringLiteral("The transfer from 127.0.0.1 ended after 10240 of 15000 bytes.")},
                         Lie{"2^62", "213 4611686018427387904\r\n", 1900000000, QByteArray(),
                             QStringLiteral("The transfer from 127.0.0.1 ended after 10240 of 1900000000 bytes.")}}) {
        SCOPED_TRACE(c.name);
        ScriptedDownloadServer liar;
        ASSERT_TRUE(liar.ok());
        liar.sizeReply = c.sizeReply;
        liar.body = file;
        QString error;
        const QByteArray bytes = ftpGetRange(liar.url(QStringLiteral("small.bin")), 0, c.to, &error, alice);
        EXPECT_EQ(bytes, c.expected);
        EXPECT_EQ(error, c.error);
    }
}

// Absurd sizes announced under a memory cap: each call ends with a reason of its own, never
// with an escaped allocation failure.
TEST(FtpTransfersTest, AbsurdAnnouncedSizesUnderAMemoryCap)
{
    // The three calls are a whole file, a range whose end is itself absurd, and a range whose end
    // passes for reasonable while the announced size does not.
    for (const QStringList& call : {QStringList{QStringLiteral("ftp")},
                                    QStringList{QStringLiteral("ftp-range"), QStringLiteral("0"),
                                                QStringLiteral("4611686018427387904")},
                                    QStringList{QStringLiteral("ftp-range"), QStringLiteral("5"),
                                                QStringLiteral("1900000000")}}) {
        SCOPED_TRACE(call.join(QLatin1Char(' ')).toStdString());
        ScriptedDownloadServer server;
        ASSERT_TRUE(server.ok());
        server.sizeReply = "213 4611686018427387904\r\n";
        server.body = allByteValues(8 << 20);
        QStringList arguments{call.first(), server.url(QStringLiteral("big.bin"))};
        // The probe takes the kind, then the URL, then the range bounds if there are some, so the
        // bounds are added after the URL.
        arguments << call.mid(1);
        // The same 1.5 GiB figure as in the test above, far less than the announced 2^62 bytes.
        const ProbeRun run = runMemoryProbe(arguments, qint64(3) << 29);
        EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;
        // The output starts with the error text, so a leading newline would mean that the call
        // failed without giving a reason.
        EXPECT_FALSE(run.output.startsWith(QLatin1Char('\n'))) << run.output;
        // The result is empty, although the server had 8 MiB to send.
        EXPECT_TRUE(run.output.endsWith(QStringLiteral("\n0 bytes\n"))) << run.output;
    }
}
