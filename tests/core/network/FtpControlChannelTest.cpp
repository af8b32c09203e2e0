/*
 * Drives QFtpPI, the control side of an FTP client, against a scripted peer whose replies the test
 * picks, and near the end against a real pyftpdlib server. A scripted case queues command lines,
 * waits until the peer has received one, sends a reply and then waits for the recorder to show the
 * outcome. That order matters, because a reply must find its command already running. Sockets move
 * only through the Qt event loop, so a wait stands between a step and its check, and a settle
 * period comes before checking that something did not happen.
 */
#include "core/network/FtpControlChannel.h"
#include "tests/core/network/FtpTestSupport.h"
#include "tests/support/PeerRequirement.h"

#include <QBuffer>
#include <gtest/gtest.h>

namespace {

// The Connected state comes from the TCP connection alone, before the server has said anything.
// The connect step finishes later, on the greeting: a 120 only announces a delay, so it must cause
// neither a finish nor a reported reply, and the 220 then ends the step.
TEST(FtpControlChannelTest, GreetingAfterPreliminaryReplyConnects)
{
    ScriptedFtpPeer peer;
    ASSERT_TRUE(peer.listen());
    QFtpPI pi;
    PiRecorder rec(pi);
    pi.connectToHost(QStringLiteral("127.0.0.1"), peer.port());
    ASSERT_TRUE(peer.waitForClient());
    ASSERT_TRUE(waitFor([&] { return rec.count(FtpState::Connected) == 1; }));
    EXPECT_EQ(rec.states.front(), FtpState::HostLookup);

    peer.send("120 ready in a moment\r\n");
    // Nothing observable follows a 120, so there is no condition to wait for; the test gives the
    // client time to react wrongly instead.
    settle();
    EXPECT_TRUE(rec.finished.isEmpty());
    EXPECT_TRUE(rec.replies.empty());

    peer.send("220 ready\r\n");
    ASSERT_TRUE(waitFor([&] { return !rec.finished.isEmpty(); }));
    EXPECT_EQ(rec.finished.first(), QStringLiteral("Connected to host 127.0.0.1"));
    EXPECT_EQ(pi.controlState(), FtpControlState::Idle);
}

TEST(FtpControlChannelTest, MultiLineReplySplitOverReadsIsJudgedOnce)
{
    ScriptedSession s;
    ASSERT_TRUE(s.ok);
    ASSERT_TRUE(s.pi.sendCommands({QStringLiteral("USER a\r\n"), QStringLiteral("PASS b\r\n")}));
    ASSERT_FALSE(s.peer.waitForLine("USER a\r\n").isEmpty());

    // The cut falls inside the second line, so the client has to keep "230-Sec" until the rest
    // arrives. The reply ends only at "230 Done", where a space follows the code; the dash marks
    // lines with more to come.
    s.peer.send("230-Welcome\r\n230-Sec");
    settle();
    EXPECT_TRUE(s.recorder.replies.empty());
    s.peer.send("ond line\r\n230 Done\r\n");
    // The count is 2 because connecting already gave one finish and the whole USER and PASS batch
    // gives a second one. The greeting is not among the replies, which is why that list holds just
    // one entry.
    ASSERT_TRUE(waitFor([&] { return s.recorder.finished.size() == 2; }));
    ASSERT_EQ(s.recorder.replies.size(), 1u);
    EXPECT_EQ(s.recorder.replies[0].code, 230);
    EXPECT_EQ(s.recorder.replies[0].text, QStringLiteral("Welcome\r\nSecond line\r\nDone"));
    // 230 to USER: the password is never sent.
    EXPECT_EQ(s.recorder.count(FtpState::LoggedIn), 1);
    settle();
    // PASS was queued with USER, so a count of zero shows that the 230 took it out of the batch
    // instead of leaving it to be sent later.
    EXPECT_EQ(s.peer.count("PASS"), 0);

    // A continuation line without the code is kept whole.
    ASSERT_TRUE(s.pi.sendCommands({QStringLiteral("STAT\r\n")}));
    ASSERT_FALSE(s.peer.waitForLine("STAT").isEmpty());
    s.peer.send("211-Status\r\n more\r\n211 End\r\n");
    ASSERT_TRUE(waitFor([&] { return s.recorder.replies.size() == 2; }));
    // The leading space of " more" survives, while the first and last lines lose their four
    // characters of code and separator.
    EXPECT_EQ(s.recorder.replies[1].text, QStringLiteral("Status\r\n more\r\nEnd"));
}

TEST(FtpControlChannelTest, BadFirstLinesAreDropped)
{
    ScriptedSession s;
    ASSERT_TRUE(s.ok);
    ASSERT_TRUE(s.pi.sendCommands({QStringLiteral("NOOP\r\n")}));
    ASSERT_FALSE(s.peer.waitForLine("NOOP").isEmpty());
    // Each line breaks the reply format in its own way: a first digit below the range, one above
    // it, a letter within the code, and a code of two digits. They are sent one at a time with a
    // pause, so that each is judged as the start of a reply.
    for (const QByteArray& bad : {QByteArray("099 low\r\n"), QByteArray("600 high\r\n"), QByteArray("2a0 letter\r\n"),
                                  QByteArray("22\r\n")}) {
        s.peer.send(bad);
        settle(80);
    }
    EXPECT_TRUE(s.recorder.replies.empty());
    EXPECT_TRUE(s.recorder.errors.empty());
    // A valid reply after the four dropped lines proves that NOOP was still waiting and that no
    // partial state was left behind to spoil the next parse.
    s.peer.send("200 fine\r\n");
    ASSERT_TRUE(waitFor([&] { return s.recorder.finished.size() == 2; }));
    ASSERT_EQ(s.recorder.replies.size(), 1u);
    EXPECT_EQ(s.recorder.replies[0].code, 200);
    EXPECT_EQ(s.recorder.finished.last(), QStringLiteral("fine"));
}

TEST(FtpControlChannelTest, LoginSequencesAndFailureReplies)
{
    ScriptedSession s;
    ASSERT_TRUE(s.ok);
    ASSERT_TRUE(s.pi.sendCommands({QStringLiteral("USER a\r\n"), QStringLiteral("PASS b\r\n")}));
    ASSERT_FALSE(s.peer.waitForLine("USER a").isEmpty());
    s.peer.send("331 password please\r\n");
    ASSERT_FALSE(s.peer.waitForLine("PASS b").isEmpty());
    // The 331 asks for a password, so it moves the batch on to PASS without a login; only the 230
    // may give the LoggedIn state.
    EXPECT_EQ(s.recorder.count(FtpState::LoggedIn), 0);
    s.peer.send("230 in\r\n");
    ASSERT_TRUE(waitFor([&] { return s.recorder.finished.size() == 2; }));
    EXPECT_EQ(s.recorder.count(FtpState::LoggedIn), 1);
    EXPECT_TRUE(s.recorder.errors.empty());

    // 202 counts as a failure.
    ASSERT_TRUE(s.pi.sendCommands({QStringLiteral("CWD x\r\n")}));
    ASSERT_FALSE(s.peer.waitForLine("CWD x").isEmpty());
    s.peer.send("202 superfluous\r\n");
    ASSERT_TRUE(waitFor([&] { return !s.recorder.errors.empty(); }));
    EXPECT_EQ(s.recorder.errors[0].code, int(FtpError::UnknownError));
    EXPECT_EQ(s.recorder.errors[0].text, QStringLiteral("superfluous"));

    // Lines while a command is still outstanding are refused.
    ASSERT_TRUE(s.pi.sendCommands({QStringLiteral("NOOP\r\n"), QStringLiteral("NOOP\r\n")}));
    // With two NOOPs queued and no reply sent, the first is still running, so the new batch is
    // turned away through the return value and not through an error signal.
    EXPECT_FALSE(s.pi.sendCommands({QStringLiteral("STAT\r\n")}));
}

TEST(FtpControlChannelTest, NotConnectedRefusesLines)
{
    QFtpPI pi;
    PiRecorder rec(pi);
    // Without a connection the lines are still accepted and the call returns true. The failure
    // arrives through the error signal, and it does so before the call returns, since the next
    // check runs with no wait in between.
    EXPECT_TRUE(pi.sendCommands({QStringLiteral("NOOP\r\n")}));
    ASSERT_EQ(rec.errors.size(), 1u);
    EXPECT_EQ(rec.errors[0].code, int(FtpError::NotConnected));
    EXPECT_EQ(rec.errors[0].text, QStringLiteral("Not connected"));
}

TEST(FtpControlChannelTest, RefusedControlConnection)
{
    quint16 port = 0;
    {
        // Listening on port 0 lets the system pick a free port. The probe closes at the end of
        // this block, so the number is known but nobody listens there any more and the connection
        // is refused.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    QFtpPI pi;
    PiRecorder rec(pi);
    pi.connectToHost(QStringLiteral("127.0.0.1"), port);
    ASSERT_TRUE(waitFor([&] { return !rec.errors.empty(); }));
    EXPECT_EQ(rec.errors[0].code, int(FtpError::ConnectionRefused));
    EXPECT_EQ(rec.errors[0].text, QStringLiteral("Connection refused to host 127.0.0.1"));
    EXPECT_EQ(rec.states.back(), FtpState::Unconnected);
}

// 227 with a foreign address: the data connection still goes to the server.
TEST(FtpControlChannelTest, PassiveReplyAddressIsNotTrusted)
{
    ScriptedSession s;
    ASSERT_TRUE(s.ok);
    // The data port has to be open before PASV is sent, because its number goes into the reply.
    const quint16 dataPort = s.peer.listenForData();
    QBuffer download;
    download.open(QIODevice::WriteOnly);
    s.pi.dataChannel.setDevice(&download);
    ASSERT_TRUE(s.pi.sendCommands({QStringLiteral("PASV\r\n"), QStringLiteral("RETR f\r\n")}));
    ASSERT_EQ(s.peer.waitForLine("PASV"), QByteArray("PASV\r\n"));
    // The port travels as two numbers, high byte first: 50000 becomes 195 and 80, as 195 * 256 +
    // 80 is 50000. The four address numbers name another host, so a client that followed them
    // would never reach the peer and the next wait would fail.
    s.peer.send(QStringLiteral("227 Entering Passive Mode (10,0,0,5,%1,%2)\r\n")
                    .arg(dataPort / 256)
                    .arg(dataPort % 256)
                    .toLatin1());
    QTcpSocket* data = s.peer.waitForDataClient();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->peerAddress(), QHostAddress(QStringLiteral("127.0.0.1")));
    ASSERT_FALSE(s.peer.waitForLine("RETR f").isEmpty());

    // 226 comes before the data is all there: it waits for the close.
    qint64 bytesAtFinish = -1;
    // The size is captured inside the finished signal, not afterwards, so it shows what the device
    // held at that very moment. The value -1 means that the signal has not fired yet.
    QObject::connect(&s.pi, &QFtpPI::finished, [&] { bytesAtFinish = download.size(); });
    s.peer.send("150 here it comes\r\n");
    data->write(QByteArray(3000, 'a'));
    data->flush();
    settle(50);
    s.peer.send("226 done\r\n");
    settle(100);
    // The 226 has been received, yet the data connection is still open, so the command must not be
    // finished. Ending it here would cut the download at 3000 bytes.
    EXPECT_EQ(bytesAtFinish, -1);
    data->write(QByteArray(5000, 'b'));
    data->flush();
    settle(50);
    data->disconnectFromHost();
    ASSERT_TRUE(waitFor([&] { return s.recorder.finished.size() == 2; }));
    EXPECT_EQ(bytesAtFinish, 8000);
    EXPECT_EQ(download.data(), QByteArray(3000, 'a') + QByteArray(5000, 'b'));
    EXPECT_TRUE(s.recorder.errors.empty());
}

TEST(FtpControlChannelTest, BadPassiveRepliesFailCleanly)
{
    // The replies lack the number group, name port 0, lack the parentheses, have too few bars,
    // hold a letter for the port, exceed the 65535 limit, or stop right after the opening
    // parenthesis. The 229 forms are sent in answer to PASV, so they are parsed by their code, not
    // by the command that was sent.
    for (const char* reply : {"227 Entering Passive Mode\r\n", "227 Entering Passive Mode (1,2,3,4,0,0)\r\n",
                              "229 Entering Extended Passive Mode\r\n", "229 Entering Extended Passive Mode (||5|)\r\n",
                              "229 Entering Extended Passive Mode (|||x|)\r\n",
                              "229 Entering Extended Passive Mode (|||70000|)\r\n", "229 (\r\n"}) {
        SCOPED_TRACE(reply);
        ScriptedSession s;
        ASSERT_TRUE(s.ok);
        ASSERT_TRUE(s.pi.sendCommands({QStringLiteral("PASV\r\n"), QStringLiteral("RETR f\r\n")}));
        ASSERT_FALSE(s.peer.waitForLine("PASV").isEmpty());
        s.peer.send(reply);
        ASSERT_TRUE(waitFor([&] { return !s.recorder.errors.empty(); }));
        EXPECT_EQ(s.recorder.errors[0].code, int(FtpError::UnknownError));
        EXPECT_TRUE(s.recorder.errors[0].text.startsWith(QStringLiteral("Invalid passive mode reply")));
        settle(50);
        // The failure has to drop the rest of the batch too: RETR without a data connection would
        // have nowhere to deliver its bytes.
        EXPECT_EQ(s.peer.count("RETR"), 0);
        EXPECT_EQ(s.pi.controlState(), FtpControlState::Idle);
    }
}

TEST(FtpControlChannelTest, OverlongReplyLineDropsTheConnection)
{
    ScriptedSession s;
    ASSERT_TRUE(s.ok);
    ASSERT_TRUE(s.pi.sendCommands({QStringLiteral("NOOP\r\n")}));
    ASSERT_FALSE(s.peer.waitForLine("NOOP").isEmpty());
    // No line end is sent, so the limit must act on bytes that are still buffered. A check made
    // only on complete lines would let the buffer grow for as long as the server kept sending.
    s.peer.send("200 " + QByteArray(int(QFtpPI::kMaxReplyLine) + 10, 'x'));
    ASSERT_TRUE(waitFor([&] { return !s.recorder.errors.empty(); }));
    EXPECT_EQ(s.recorder.errors[0].text, QStringLiteral("Reply line from the server too long"));
    ASSERT_TRUE(waitFor([&] { return s.recorder.states.back() == FtpState::Unconnected; }));
}

TEST(FtpControlChannelTest, SecondAbortWritesNothing)
{
    ScriptedSession s;
    ASSERT_TRUE(s.ok);
    ASSERT_TRUE(s.pi.sendCommands({QStringLiteral("RETR f\r\n")}));
    ASSERT_FALSE(s.peer.waitForLine("RETR f").isEmpty());
    s.peer.send("150 sending\r\n");
    // Waiting for the 150 makes sure the transfer is under way from the client's view before it is
    // aborted. Here a preliminary reply is reported, unlike the 120 in a greeting.
    ASSERT_TRUE(waitFor([&] { return s.recorder.replies.size() == 1; }));
    s.pi.abort();
    s.pi.abort();
    ASSERT_FALSE(s.peer.waitForLine("ABOR").isEmpty());
    settle(50);
    EXPECT_EQ(s.peer.count("ABOR\r\n"), 1);

    // Two replies answer an aborted transfer: the 426 ends RETR and becomes the error, and the 226
    // answers ABOR itself. The second must be consumed without a report, or it would be taken as
    // the reply to whatever command came next.
    s.peer.send("426 transfer aborted\r\n");
    ASSERT_TRUE(waitFor([&] { return !s.recorder.errors.empty(); }));
    EXPECT_EQ(s.recorder.errors[0].text, QStringLiteral("transfer aborted"));
    s.peer.send("226 abort done\r\n");
    settle();
    EXPECT_EQ(s.recorder.replies.size(), 2u); // the 150 and the 426; the 226 is swallowed
    EXPECT_EQ(s.pi.abortState(), FtpAbortState::NotAborting);
}

TEST(FtpControlChannelTest, ActiveModeAcceptsOnlyTheServer)
{
    ScriptedSession s;
    ASSERT_TRUE(s.ok);
    // The caller passes a bare PORT; the client opens its own listener and fills in the address
    // and port. With port 50000 the line ends in "195,80", and the fields below are put together
    // again the same way.
    ASSERT_TRUE(s.pi.sendCommands({QStringLiteral("PORT\r\n"), QStringLiteral("LIST\r\n")}));
    const QByteArray portLine = s.peer.waitForLine("PORT ");
    ASSERT_TRUE(portLine.endsWith("\r\n"));
    const QList<QByteArray> fields = portLine.mid(5).trimmed().split(',');
    ASSERT_EQ(fields.size(), 6);
    EXPECT_EQ(fields.mid(0, 4).join('.'), QByteArray("127.0.0.1"));
    const quint16 port = quint16(fields[4].toInt() * 256 + fields[5].toInt());
    s.peer.send("200 ok\r\n");
    ASSERT_FALSE(s.peer.waitForLine("LIST").isEmpty());

    QTcpSocket intruder;
    bool intruderConnected = false;
    QObject::connect(&intruder, &QTcpSocket::connected, [&] {
        intruderConnected = true;
        intruder.write("-rw-r--r-- 1 a b 5 Mar 05  2019 evil\r\n");
    });
    // Binding to a second loopback address gives this socket a source other than the server's,
    // which is what the client has to tell apart.
    ASSERT_TRUE(intruder.bind(QHostAddress(QStringLiteral("127.0.0.2")), 0));
    intruder.connectToHost(QHostAddress::LocalHost, port);
    // The system completes the TCP handshake before the client can look at the source, so the
    // intruder does connect first and is closed afterwards. Without the flag, a connection that
    // never succeeded would pass as well.
    ASSERT_TRUE(waitFor([&] { return intruderConnected && intruder.state() == QAbstractSocket::UnconnectedState; }));

    // This second connection to the same port shows that turning the intruder away did not use up
    // the listener.
    QTcpSocket server;
    server.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(waitFor([&] { return server.state() == QAbstractSocket::ConnectedState; }));
    s.peer.send("150 listing\r\n");
    // The entry is split in the middle of the name. Parsing each read by itself would report "go",
    // so the client has to hold the piece until its line end arrives.
    server.write("-rw-r--r-- 1 a b 5 Mar 05  2019 go");
    server.flush();
    settle(80);
    server.write("od\r\n");
    server.flush();
    settle(50);
    server.disconnectFromHost();
    s.peer.send("226 done\r\n");
    ASSERT_TRUE(waitFor([&] { return s.recorder.finished.size() == 2; }));
    EXPECT_EQ(s.recorder.entries, QStringList{QStringLiteral("good")});
    EXPECT_TRUE(s.recorder.errors.empty());
}

TEST(FtpControlChannelTest, ExtendedPassiveFallsBackAfterFailure)
{
    if (!hasIpv6Loopback())
        SKIP_OR_FAIL_UNDER_CI("no ::1 on this machine");
    ScriptedSession s(QHostAddress::LocalHostIPv6);
    ASSERT_TRUE(s.ok);
    const quint16 dataPort = s.peer.listenForData(QHostAddress::LocalHostIPv6);
    // The caller asks for PASV in both address families; on an IPv6 control connection the client
    // sends EPSV in its place.
    ASSERT_TRUE(s.pi.sendCommands({QStringLiteral("PASV\r\n"), QStringLiteral("LIST\r\n")}));
    ASSERT_EQ(s.peer.waitForLine("EPSV"), QByteArray("EPSV\r\n"));
    s.peer.send("500 EPSV not understood\r\n");
    ASSERT_EQ(s.peer.waitForLine("PASV"), QByteArray("PASV\r\n"));
    EXPECT_TRUE(s.recorder.errors.empty());
    // The refusal is remembered on the object, and PASV is tried within the same batch without an
    // error being shown.
    EXPECT_FALSE(s.pi.extendedAllowed);
    // The reply can only carry an IPv4 address, while the peer listens on the IPv6 loopback. The
    // connection still arrives, because only the port is taken from the reply.
    s.peer.send(QStringLiteral("227 ok (127,0,0,1,%1,%2)\r\n").arg(dataPort / 256).arg(dataPort % 256).toLatin1());
    QTcpSocket* data = s.peer.waitForDataClient();
    ASSERT_NE(data, nullptr);
    ASSERT_FALSE(s.peer.waitForLine("LIST").isEmpty());
    s.peer.send("150 listing\r\n");
    data->write("drwxr-xr-x 2 a b 4096 Mar 05  2019 dir\r\n");
    data->disconnectFromHost();
    s.peer.send("226 done\r\n");
    ASSERT_TRUE(waitFor([&] { return s.recorder.finished.size() == 2; }));
    EXPECT_EQ(s.recorder.entries, QStringList{QStringLiteral("dir")});
    EXPECT_TRUE(s.recorder.errors.empty());
}

TEST(FtpControlChannelTest, SizeReplySetsTheTotal)
{
    ScriptedSession s;
    ASSERT_TRUE(s.ok);
    std::vector<std::pair<qint64, qint64>> progress;
    QObject::connect(&s.pi.dataChannel, &QFtpDTP::dataTransferProgress,
                     [&](qint64 done, qint64 total) { progress.emplace_back(done, total); });
    ASSERT_TRUE(s.pi.sendCommands({QStringLiteral("SIZE f\r\n")}));
    ASSERT_FALSE(s.peer.waitForLine("SIZE f").isEmpty());
    s.peer.send("213 1234\r\n");
    ASSERT_TRUE(waitFor([&] { return s.recorder.finished.size() == 2; }));
    // No data connection exists in this test, so the single progress signal of 0 out of 1234 comes
    // from the SIZE reply alone.
    ASSERT_EQ(progress.size(), 1u);
    EXPECT_EQ(progress[0], std::make_pair(qint64(0), qint64(1234)));
}

// Runs one list over a real server and returns what the server was sent.
struct PyListRun
{
    QStringList entries;
    // Command names without arguments, in the order in which the server reports them.
    QStringList commands;
    std::vector<Reply> errors;
};

PyListRun listOverPyftpdlib(const QString& host, const QString& dataLine, const QString& fault = QStringLiteral("none"))
{
    PyListRun run;
    PyFtpServer server;
    if (!server.start(host, fault)) {
        // An ASSERT macro returns without a value and so cannot be used in a function that returns
        // one. The failure is recorded by hand and the empty run goes back to the caller.
        ADD_FAILURE() << "pyftpdlib did not start";
        return run;
    }
    server.writeFile(QStringLiteral("one.txt"), "1");
    server.writeFile(QStringLiteral("two.txt"), "22");
    QFtpPI pi;
    PiRecorder rec(pi);
    pi.connectToHost(host, server.port());
    if (!waitFor([&] { return rec.finished.size() == 1; })) {
        ADD_FAILURE() << "no greeting";
        return run;
    }
    pi.sendCommands({QStringLiteral("USER alice\r\n"), QStringLiteral("PASS secret\r\n")});
    // The finish counts add up across the session: 1 for the greeting, 2 for the login, 3 for the
    // listing. Watching for an error as well ends the wait early when a step fails.
    waitFor([&] { return rec.finished.size() == 2 || !rec.errors.empty(); });
    pi.sendCommands({QStringLiteral("TYPE A\r\n"), dataLine, QStringLiteral("LIST\r\n")});
    waitFor([&] { return rec.finished.size() == 3 || !rec.errors.empty(); });
    run.entries = rec.entries;
    // A server may list files in any order, so sorting is needed before the comparison.
    run.entries.sort();
    run.errors = rec.errors;
    // Only the first word is kept, as the arguments of PORT and EPRT contain a port that changes
    // from run to run.
    for (const QString& c : server.commands())
        run.commands << c.section(QLatin1Char(' '), 0, 0);
    return run;
}

TEST(FtpControlChannelTest, DataConnectionModesAgainstPyftpdlib)
{
    const QStringList expected{QStringLiteral("one.txt"), QStringLiteral("two.txt")};
    struct Case
    {
        // What is asked for and what must go over the wire are kept apart, since PASV turns into
        // EPSV and PORT into EPRT over IPv6.
        QString host, dataLine, fault, sent;
    };
    std::vector<Case> cases{{"127.0.0.1", "PASV\r\n", "none", "PASV"}, {"127.0.0.1", "PORT\r\n", "none", "PORT"}};
    if (hasIpv6Loopback()) {
        cases.push_back({"::1", "PASV\r\n", "none", "EPSV"});
        cases.push_back({"::1", "PORT\r\n", "none", "EPRT"});
    } else if (runningUnderCi()) {
        // On a developer's machine a missing IPv6 loopback just leaves the two IPv4 cases; under
        // CI it counts as a failure, so the coverage cannot vanish unnoticed.
        ADD_FAILURE() << "required under CI: ::1 on this machine";
    }
    for (const Case& c : cases) {
        SCOPED_TRACE((c.host + " " + c.sent).toStdString());
        const PyListRun run = listOverPyftpdlib(c.host, c.dataLine, c.fault);
        EXPECT_EQ(run.entries, expected);
        EXPECT_TRUE(run.errors.empty());
        // The entries would look the same in each mode, so only the server's record can show that
        // the intended one was used.
        EXPECT_TRUE(run.commands.contains(c.sent)) << run.commands.join(' ').toStdString();
    }
}

TEST(FtpControlChannelTest, ListenerOnAnAddressNotOfThisMachineFails)
{
    QFtpPI pi;
    // This address lies in a block reserved for documentation, so no local interface should own it
    // and listening on it fails.
    EXPECT_EQ(pi.dataChannel.setupListener(QHostAddress(QStringLiteral("192.0.2.1"))), -1);
    const int port = pi.dataChannel.setupListener(QHostAddress::LocalHost);
    EXPECT_GT(port, 0);
    // A second request while the listener is open gives back the same port instead of opening
    // another.
    EXPECT_EQ(pi.dataChannel.setupListener(QHostAddress::LocalHost), port);
}

} // namespace
