/*
 * Tests QFtp, the queueing layer that turns calls such as get or login into numbered commands and
 * runs them one after another over the control and data channels. Calls only queue work; the
 * commands start once the event loop runs, and done is signalled after the last one or after the
 * first failure, which drops the rest. EngineLog writes the signals down as text so that their
 * exact order can be compared. The final tests run uploads in a separate probe process to measure
 * how much memory they take.
 */
#include "core/network/NetOptions.h"
#include "core/network/FtpEngine.h"
#include "tests/core/network/FtpTestSupport.h"
#include "tests/core/network/HttpTestPeers.h"
#include "tests/core/network/MemoryProbe.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using QtDepricated::QFtp;

namespace {

// The engine's signals as text, in arrival order.
struct EngineLog
{
    // The connections use the context object as receiver, so they end when it is destroyed. The
    // log is declared after the engine in the tests and goes first, so a signal from a dying
    // engine cannot reach it.
    explicit EngineLog(QFtp& engine)
    {
        QObject::connect(&engine, &QFtp::commandStarted, &context, [this](int id) { events << QStringLiteral("started %1").arg(id); });
        QObject::connect(&engine, &QFtp::commandFinished, &context, [this](int id, bool failed) {
            events << QStringLiteral("finished %1 %2").arg(id).arg(failed ? "failed" : "ok");
        });
        QObject::connect(&engine, &QFtp::done, &context, [this](bool failed) {
            events << QStringLiteral("done %1").arg(failed ? "failed" : "ok");
            ++doneCount;
        });
        QObject::connect(&engine, &QFtp::stateChanged, &context,
                         [this](int s) { events << QStringLiteral("state %1").arg(s); });
        QObject::connect(&engine, &QFtp::listInfo, &context,
                         [this](const QtDepricated::QUrlInfo& i) { entries << i.name(); });
    }
    // The counter is not reset, so this returns at once if done has already been seen; one log can
    // wait for one run of the queue.
    bool waitDone() { return waitFor([this] { return doneCount > 0; }); }

    QStringList events;
    QStringList entries;
    int doneCount = 0;
    // Declared last and therefore destroyed first, which cuts the connections while the lists
    // above still exist.
    QObject context;
};

TEST(FtpEngineTest, QueueingStartsNothingAndIdsRise)
{
    QFtp first;
    EXPECT_EQ(first.currentId(), 0);
    EXPECT_EQ(first.currentCommand(), FtpCommandKind::None);
    EXPECT_EQ(first.currentDevice(), nullptr);
    EXPECT_FALSE(first.hasPendingCommands());

    EngineLog log(first);
    QBuffer device;
    const int a = first.get(QStringLiteral("f"), &device);
    // The numbering may have been advanced by engines in earlier tests of the same process, so
    // only a lower bound is certain for the first id.
    EXPECT_GE(a, 1);
    // The head of the queue counts as the current command even before it starts, so a single
    // queued command leaves nothing pending.
    EXPECT_FALSE(first.hasPendingCommands());
    EXPECT_EQ(first.currentDevice(), &device);
    const int b = first.cd(QStringLiteral("x"));
    QFtp second;
    const int c = second.list();
    EXPECT_EQ(b, a + 1);
    // Ids come from one counter shared by all engines: if a is 1, then b is 2 and c, from another
    // engine, is 3.
    EXPECT_EQ(c, b + 1);
    EXPECT_EQ(first.currentId(), a);
    EXPECT_EQ(first.currentCommand(), FtpCommandKind::Get);
    EXPECT_TRUE(first.hasPendingCommands());
    EXPECT_TRUE(log.events.isEmpty());

    // Only the commands behind the head are removed, so cd goes while get stays current.
    first.clearPendingCommands();
    EXPECT_FALSE(first.hasPendingCommands());
    EXPECT_EQ(first.currentId(), a);
}

TEST(FtpEngineTest, CloseWithoutConnectionFails)
{
    QFtp engine;
    EngineLog log(engine);
    const int id = engine.close();
    ASSERT_TRUE(log.waitDone());
    // State 5 is Closing, and it is signalled before the failure is known. There is no connection
    // whose end could move it on to Unconnected, so the engine remains in that state.
    const QStringList expected{QStringLiteral("started %1").arg(id), QStringLiteral("state 5"),
                               QStringLiteral("finished %1 failed").arg(id), QStringLiteral("done failed")};
    EXPECT_EQ(log.events, expected);
    EXPECT_EQ(engine.error(), FtpError::NotConnected);
    EXPECT_EQ(engine.errorString(), QStringLiteral("Not connected"));
    EXPECT_EQ(engine.state(), FtpState::Closing);
}

TEST(FtpEngineTest, ConnectAndLoginSignalOrder)
{
    PyFtpServer server;
    ASSERT_TRUE(server.start());
    QFtp engine;
    EngineLog log(engine);
    const int connect = engine.connectToHost(QStringLiteral("127.0.0.1"), server.port());
    const int login = engine.login(QStringLiteral("alice"), QStringLiteral("secret"));
    ASSERT_TRUE(log.waitDone());
    // Login starts only after connect has finished, and the state changes fall between the start
    // and the finish of the command that causes them. State 4 is LoggedIn, and done comes once for
    // the whole queue, not once per command.
    const QStringList expected{
        QStringLiteral("started %1").arg(connect), QStringLiteral("state 1"), QStringLiteral("state 2"),
        QStringLiteral("state 3"), QStringLiteral("finished %1 ok").arg(connect),
        QStringLiteral("started %1").arg(login), QStringLiteral("state 4"), QStringLiteral("finished %1 ok").arg(login),
        QStringLiteral("done ok")};
    EXPECT_EQ(log.events, expected);
    EXPECT_EQ(engine.state(), FtpState::LoggedIn);
    EXPECT_EQ(engine.error(), FtpError::NoError);
}

TEST(FtpEngineTest, FailingCommandStopsTheRest)
{
    PyFtpServer server;
    ASSERT_TRUE(server.start());
    QFtp engine;
    EngineLog log(engine);
    engine.connectToHost(QStringLiteral("127.0.0.1"), server.port());
    engine.login(QStringLiteral("alice"), QStringLiteral("secret"));
    const int cd = engine.cd(QStringLiteral("nowhere"));
    const int list = engine.list();
    ASSERT_TRUE(log.waitDone());
    // Only the last two events are compared, as the connect and login before them are covered
    // elsewhere. The failed command must be followed directly by done.
    EXPECT_EQ(log.events.mid(log.events.size() - 2),
              (QStringList{QStringLiteral("finished %1 failed").arg(cd), QStringLiteral("done failed")}));
    EXPECT_FALSE(log.events.contains(QStringLiteral("started %1").arg(list)));
    EXPECT_EQ(engine.error(), FtpError::UnknownError);
    // The text is a fixed heading for the kind of command, a line feed and then the detail, so
    // only the heading is compared.
    EXPECT_TRUE(engine.errorString().startsWith(QStringLiteral("Changing directory failed:\n")))
        << engine.errorString().toStdString();
    // The pause gives a wrongly sent second done signal time to show up before the count is
    // checked.
    settle(50);
    EXPECT_EQ(log.doneCount, 1);
}

TEST(FtpEngineTest, LoginSendsNullAndEmptyCredentialsDifferently)
{
    struct Case
    {
        QString user, password;
        QByteArray userLine, passLine;
    };
    // A null QString means "not given" and is replaced by a default, while an empty one is sent as
    // it is. The two fields are judged separately: in the last row the user is given and only the
    // password falls back.
    const Case cases[] = {
        {QString(), QString(), "USER anonymous\r\n", "PASS guestuser@\r\n"},
        {QStringLiteral(""), QStringLiteral(""), "USER \r\n", "PASS \r\n"},
        {QStringLiteral("bob"), QString(), "USER bob\r\n", "PASS guestuser@\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.userLine.toStdString());
        ScriptedFtpPeer peer;
        ASSERT_TRUE(peer.listen());
        QFtp engine;
        EngineLog log(engine);
        engine.connectToHost(QStringLiteral("127.0.0.1"), peer.port());
        engine.login(c.user, c.password);
        ASSERT_TRUE(peer.waitForClient());
        peer.send("220 hi\r\n");
        EXPECT_EQ(peer.waitForLine("USER"), c.userLine);
        // The 331 is needed to make the client send PASS at all, since a 230 at this point would
        // complete the login without it.
        peer.send("331 password\r\n");
        EXPECT_EQ(peer.waitForLine("PASS"), c.passLine);
        peer.send("230 in\r\n");
        ASSERT_TRUE(log.waitDone());
        EXPECT_EQ(engine.error(), FtpError::NoError);
    }
}

TEST(FtpEngineTest, ListAndToleratedFailures)
{
    PyFtpServer server;
    ASSERT_TRUE(server.start());
    server.writeFile(QStringLiteral("top.txt"), "top");
    // The path contains a directory, which then appears as the entry "sub" in the first listing.
    server.writeFile(QStringLiteral("sub/inner.txt"), "inner");
    QFtp engine;
    EngineLog log(engine);
    engine.connectToHost(QStringLiteral("127.0.0.1"), server.port());
    engine.login(QStringLiteral("alice"), QStringLiteral("secret"));
    engine.list();
    engine.list(QStringLiteral("sub"));
    QBuffer ascii;
    ascii.open(QIODevice::WriteOnly);
    std::vector<qint64> totals;
    // Connecting after the login has been queued loses nothing, because the queue does not run
    // until the event loop does.
    QObject::connect(&engine, &QFtp::dataTransferProgress, &log.context,
                     [&](qint64, qint64 total) { totals.push_back(total); });
    engine.get(QStringLiteral("top.txt"), &ascii, FtpTransferType::Ascii); // SIZE is refused in ASCII mode
    // The control channel treats 202 as a failure for a command such as CWD. The size announcement
    // before an upload is only a courtesy, so the same code must not stop the STOR that follows.
    engine.put(QByteArray("uploaded"), QStringLiteral("new.txt"));        // ALLO gets 202
    ASSERT_TRUE(log.waitDone());
    EXPECT_TRUE(log.events.last() == QStringLiteral("done ok")) << log.events.join(", ").toStdString();
    QStringList names = log.entries;
    names.sort();
    // The first listing gives "sub" and "top.txt", the second "inner.txt". The uploaded file is
    // absent because both listings run before the put.
    EXPECT_EQ(names, (QStringList{QStringLiteral("inner.txt"), QStringLiteral("sub"), QStringLiteral("top.txt")}));
    EXPECT_EQ(ascii.data(), QByteArray("top"));
    EXPECT_EQ(server.readFile(QStringLiteral("new.txt")), QByteArray("uploaded"));
    // The array "uploaded" has 8 bytes, so a total of 8 among the signals shows that the upload's
    // size was known to the progress reports.
    EXPECT_TRUE(std::find(totals.begin(), totals.end(), 8) != totals.end());

    const QStringList commands = server.commands();
    EXPECT_TRUE(commands.contains(QStringLiteral("LIST")));
    EXPECT_TRUE(commands.contains(QStringLiteral("LIST sub")));
    EXPECT_TRUE(commands.contains(QStringLiteral("SIZE top.txt")));
    EXPECT_TRUE(commands.contains(QStringLiteral("ALLO 8")));
}

TEST(FtpEngineTest, AbortOnEmptyQueueSendsNothingAndDestructionAborts)
{
    ScriptedFtpPeer peer;
    ASSERT_TRUE(peer.listen());
    // Held by pointer so that the engine can be destroyed in the middle of the test while the peer
    // and the log live on.
    auto engine = std::make_unique<QFtp>();
    EngineLog log(*engine);
    engine->connectToHost(QStringLiteral("127.0.0.1"), peer.port());
    ASSERT_TRUE(peer.waitForClient());
    peer.send("220 hi\r\n");
    ASSERT_TRUE(log.waitDone());
    engine->abort();
    engine->cd(QStringLiteral("somewhere"));
    // Commands arrive in order on one connection, so once CWD is here, an ABOR from the earlier
    // call would have arrived as well. That makes the zero count reliable without a pause.
    ASSERT_FALSE(peer.waitForLine("CWD somewhere").isEmpty());
    EXPECT_EQ(peer.count("ABOR"), 0);
    // The cd has had no reply and is still running, so destroying the engine has to abort it. No
    // QUIT follows, as that is the work of close.
    engine.reset();
    ASSERT_FALSE(peer.waitForLine("ABOR").isEmpty());
    settle(50);
    EXPECT_EQ(peer.count("QUIT"), 0);
}

TEST(FtpEngineTest, LostControlConnectionEndsTheCommand)
{
    PyFtpServer server;
    // With this fault the server drops the control connection on RETR, so no reply to the command
    // ever comes. The lost connection itself has to finish it, or the queue would hang.
    ASSERT_TRUE(server.start(QStringLiteral("127.0.0.1"), QStringLiteral("drop-on-retr")));
    server.writeFile(QStringLiteral("f"), "data");
    QFtp engine;
    EngineLog log(engine);
    engine.connectToHost(QStringLiteral("127.0.0.1"), server.port());
    engine.login(QStringLiteral("alice"), QStringLiteral("secret"));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    const int get = engine.get(QStringLiteral("f"), &buffer);
    ASSERT_TRUE(log.waitDone());
    EXPECT_EQ(log.events.mid(log.events.size() - 2),
              (QStringList{QStringLiteral("finished %1 failed").arg(get), QStringLiteral("done failed")}));
    EXPECT_EQ(engine.error(), FtpError::NotConnected);
    EXPECT_EQ(engine.state(), FtpState::Unconnected);
}

// A device that refuses the bytes (a full disk) ends the download as failed,
// and the commands behind it do not run.
TEST(FtpEngineTest, DownloadIntoADeviceThatRefusesWritesFails)
{
    PyFtpServer server;
    ASSERT_TRUE(server.start());
    // The file is large enough to arrive in many reads, so the transfer is still under way when
    // the first write fails.
    server.writeFile(QStringLiteral("f"), QByteArray(256 * 1024, 'x'));
    QFile full(QStringLiteral("/dev/full"));
    // On Linux this device opens normally and then refuses each write as if the disk were full.
    // Unbuffered mode brings the refusal back from the write itself instead of leaving it for a
    // later flush.
    ASSERT_TRUE(full.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    QFtp engine;
    EngineLog log(engine);
    engine.connectToHost(QStringLiteral("127.0.0.1"), server.port());
    engine.login(QStringLiteral("alice"), QStringLiteral("secret"));
    const int get = engine.get(QStringLiteral("f"), &full);
    const int list = engine.list();
    ASSERT_TRUE(log.waitDone());
    EXPECT_EQ(log.events.mid(log.events.size() - 2),
              (QStringList{QStringLiteral("finished %1 failed").arg(get), QStringLiteral("done failed")}));
    EXPECT_FALSE(log.events.contains(QStringLiteral("started %1").arg(list)));
    EXPECT_EQ(engine.error(), FtpError::UnknownError);
    EXPECT_EQ(engine.errorString(),
              QStringLiteral("Downloading file failed:\nWriting the download failed: %1").arg(full.errorString()));
    // The engine also tells the server to stop sending. This is waited for, because the server may
    // record ABOR only after done has been signalled here.
    EXPECT_TRUE(waitFor([&server] { return server.commands().contains(QStringLiteral("ABOR")); }));
    settle(100);
    // The server's answers to the aborted transfer arrive after done, and they must not finish the
    // queue a second time.
    EXPECT_EQ(log.doneCount, 1);
}

TEST(FtpEngineTest, RawCommandRepliesSkipTheSpecials)
{
    ScriptedFtpPeer peer;
    ASSERT_TRUE(peer.listen());
    QFtp engine;
    EngineLog log(engine);
    std::vector<std::pair<int, QString>> raw;
    QObject::connect(&engine, &QFtp::rawCommandReply, &log.context,
                     [&](int code, const QString& text) { raw.emplace_back(code, text); });
    engine.connectToHost(QStringLiteral("127.0.0.1"), peer.port());
    // The surrounding spaces are removed and a line end is added, so the peer sees exactly "PASV"
    // with its line end.
    engine.rawCommand(QStringLiteral("  PASV  "));
    ASSERT_TRUE(peer.waitForClient());
    peer.send("220 hi\r\n");
    ASSERT_EQ(peer.waitForLine("PASV"), QByteArray("PASV\r\n"));
    // Not taken as a passive-mode reply: no data connection, no failure.
    peer.send("227 Entering Passive Mode (127,0,0,1,0,1)\r\n");
    ASSERT_TRUE(log.waitDone());
    EXPECT_EQ(log.events.last(), QStringLiteral("done ok"));
    // One entry only: the 220 greeting belongs to the connect command and is not passed on as a
    // raw reply.
    ASSERT_EQ(raw.size(), 1u);
    EXPECT_EQ(raw[0].first, 227);
}

} // namespace

// An upload from a byte array costs about the array: the socket is handed it a block at a time
// as it drains, not a copy of the whole.
TEST(FtpEngineTest, UploadCostsAboutItsSize)
{
    PyFtpServer server;
    ASSERT_TRUE(server.start());
    const int bytes = 128 << 20;
    const ProbeRun run = runMemoryProbe({QStringLiteral("ftp-put"),
                                         QStringLiteral("ftp://127.0.0.1:%1/up.bin").arg(server.port()),
                                         QStringLiteral("alice"), QStringLiteral("secret"), QString::number(bytes)},
                                        qint64(8) << 30);
    // The probe's first line is an error text, empty on success, and the second begins with the
    // number of bytes by which its memory grew.
    const QStringList lines = run.output.split(QLatin1Char('\n'));
    ASSERT_EQ(run.exitCode, 0) << run.output << run.errors;
    EXPECT_EQ(lines.value(0), QString()) << run.output;
    EXPECT_EQ(QFileInfo(QDir(server.root()).filePath(QStringLiteral("up.bin"))).size(), bytes);
    const qint64 grown = lines.value(1).section(QLatin1Char(' '), 0, 0).toLongLong();
    // The limit is a quarter of the 128 MiB array, so 32 MiB. A second copy of the array in the
    // socket's buffer would go far beyond it, while sending in blocks stays well below.
    EXPECT_LT(grown, bytes / 4) << run.output;
}

// The smallest and a large upload: an empty file is made, and a gigabyte costs about itself.
TEST(FtpEngineTest, EmptyAndGigabyteUploads)
{
    PyFtpServer server;
    ASSERT_TRUE(server.start());
    // The larger size, 1073741824, still fits in an int, whose limit is 2147483647; doubling it
    // would overflow.
    for (const int bytes : {0, 1 << 30}) {
        SCOPED_TRACE(bytes);
        const QString name = QStringLiteral("up%1.bin").arg(bytes);
        const ProbeRun run = runMemoryProbe({QStringLiteral("ftp-put"),
                                             QStringLiteral("ftp://127.0.0.1:%1/%2").arg(server.port()).arg(name),
                                             QStringLiteral("alice"), QStringLiteral("secret"), QString::number(bytes)},
                                            qint64(8) << 30);
        const QStringList lines = run.output.split(QLatin1Char('\n'));
        ASSERT_EQ(run.exitCode, 0) << run.output << run.errors;
        EXPECT_EQ(lines.value(0), QString()) << run.output;
        const QFileInfo info(QDir(server.root()).filePath(name));
        // Checked apart from the size, because QFileInfo reports 0 for a missing file too and the
        // empty case would pass without any upload.
        EXPECT_TRUE(info.exists());
        EXPECT_EQ(info.size(), bytes);
        const qint64 grown = lines.value(1).section(QLatin1Char(' '), 0, 0).toLongLong();
        // A fixed 64 MiB serves both sizes. A share of the upload, as in the test above, would
        // come to 0 for the empty file and could not be met.
        EXPECT_LT(grown, qint64(64) << 20) << run.output;
        // Removed straight away, so that the gigabyte does not stay on disk longer than its check
        // needs.
        QFile::remove(info.filePath());
    }
}
