// Connections to the host's port that are not the worker's: what a flood of
// them costs a run, how the host tells them from the worker's own, and the
// worker's control lines they must not hold up.
#include "standins/host/ConnectionOrigin.h"
#include "tests/standins/host/HostTestSupport.h"

#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

const QByteArray targetText =
    "##fileformat=VCFv4.2\n"
    "##contig=<ID=20,length=1000>\n"
    "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
    "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\tS1\tS2\tS3\n"
    "20\t100\trs1\tA\tG\t.\t.\t.\tGT\t0|1\t1|1\t0|0\n"
    "20\t200\t.\tC\tT\t.\t.\t.\tGT\t0|1\t1|0\t.|.\n"
    "20\t300\trs3\tG\tA\t.\t.\t.\tGT\t1|0\t0|1\t0|1\n"
    "20\t400\trs4\tT\tC\t.\t.\t.\tGT\t0|0\t0|1\t1|1\n";

class StrayConnections : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }

    HostRun run(const QString& mode, const QByteArray& controlLine = QByteArray())
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("FAKEWORKER_MODE", mode);
        environment.insert("FAKEWORKER_DUMP", path("dump.txt"));
        environment.insert("FAKEWORKER_STRAYFLOOD", STRAYFLOOD_PATH);
        environment.insert("FAKEWORKER_LINE", QString::fromLatin1(controlLine));
        const QString target = writeFile(dir.path(), "target.vcf", targetText);
        return runProgram(IMPUTEHOST_PATH,
                          {"--target=" + target, "--out=" + path("out.vcf"), "--summary=" + path("summary.json"),
                           "--worker=" FAKEWORKER_PATH},
                          environment);
    }
};

// Another local process floods the port, 100 connections a second,
// from before the first transfer until the run has ended; what it does with
// each connection must not keep the worker from being served.
TEST_F(StrayConnections, ARunFinishesWhileAFloodOfStraysGoesOn)
{
    for (const char* behaviour : {"hold", "send", "halfopen", "churn"}) {
        SCOPED_TRACE(behaviour);
        QFile::remove(path("dump.txt.flood"));
        QFile::remove(path("dump.txt.ready"));
        QFile::remove(path("out.vcf"));
        const HostRun host = run(QString("flood-") + behaviour);
        ASSERT_EQ(host.exitCode, 0) << host.err.toStdString();
        VcfContent output;
        QString error;
        ASSERT_TRUE(readVcf(path("out.vcf"), &output, &error)) << error.toStdString();
        EXPECT_EQ(output.rows.size(), 4);
        EXPECT_GT(readJson(path("summary.json")).value("rejectedConnections").toInt(), 0);
        // The flood ends when the host's port closes; it tells whether that
        // came before its own time limit.
        QByteArray report;
        for (int i = 0; i < 200 && report.isEmpty(); ++i) {
            report = readAll(path("dump.txt.flood"));
            if (report.isEmpty())
                QThread::msleep(50);
        }
        EXPECT_TRUE(report.startsWith("host ended")) << report.toStdString();
    }
}

// A failed worker's own connection is no other process's: the error line
// and the summary count only strangers.
TEST_F(StrayConnections, TheWorkersOwnConnectionsAreNeverCountedAsRefused)
{
    const struct
    {
        const char* mode;
        int exitCode;
        int refused;
    } cases[] = {{"stray", 0, 0}, {"connect-then-error", 1, 0}, {"intruder", 0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        const HostRun host = run(c.mode);
        EXPECT_EQ(host.exitCode, c.exitCode) << host.err.toStdString();
        EXPECT_EQ(readJson(path("summary.json")).value("rejectedConnections").toInt(), c.refused);
        EXPECT_FALSE(host.err.contains("refused as not held by the worker")) << host.err.toStdString();
    }
}

// The worker writes its counts as ints; a line outside that is a fault of the
// worker's and ends the run, naming the line.
TEST_F(StrayConnections, ControlLinesWithCountsOutOfRangeEndTheRun)
{
    const struct
    {
        QByteArray line;
        const char* shown; // null: the run fails
    } cases[] = {
        {"MARKERS_IN_WINDOW\t2000000000\t2000000000", "this window writes 4000000000 markers\n"},
        {"MARKERS_IN_WINDOW\t9223372036854775807\t1", nullptr},
        {"MARKERS_IN_WINDOW\t5000000000\t0", nullptr},
        {"MARKERS_IN_WINDOW\t-5\t0", nullptr},
        {"MARKERS_IN_WINDOW\t3", nullptr},
        {"MARKERS_IN_WINDOW\t3\t0\t1", nullptr},
        {"START_ITERATION\t0\tx\t2", nullptr},
        {"START_ITERATION\t0\t1\t99999999999", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        QFile::remove(path("out.vcf"));
        const HostRun host = run("line", c.line);
        if (c.shown) {
            EXPECT_EQ(host.exitCode, 0) << host.err.toStdString();
            EXPECT_TRUE(host.err.contains(c.shown)) << host.err.toStdString();
            continue;
        }
        EXPECT_EQ(host.exitCode, 1) << host.err.toStdString();
        QByteArray named = c.line;
        named.replace('\t', ' ');
        EXPECT_TRUE(host.err.contains("imputeworker sent a malformed line: " + named)) << host.err.toStdString();
        EXPECT_FALSE(QFile::exists(path("out.vcf")));
    }
}

// Who holds a connection's client end, found from the kernel's tables: this
// process, a child of it (once the process table is read), or a stranger.
TEST(ConnectionOrigin, TellsWhoHoldsTheClientEnd)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    const quint16 port = server.serverPort();

    // A child holds the only copy of its socket until it is told to end.
    int toChild[2], fromChild[2];
    ASSERT_EQ(pipe(toChild), 0);
    ASSERT_EQ(pipe(fromChild), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in host{};
        host.sin_family = AF_INET;
        host.sin_port = htons(port);
        host.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        quint16 childPort = 0;
        if (connect(fd, reinterpret_cast<sockaddr*>(&host), sizeof host) == 0) {
            sockaddr_in local{};
            socklen_t size = sizeof local;
            getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size);
            childPort = ntohs(local.sin_port);
        }
        if (write(fromChild[1], &childPort, sizeof childPort) == ssize_t(sizeof childPort)) {
            char byte;
            (void)!read(toChild[0], &byte, 1);
        }
        _exit(0);
    }
    quint16 childPort = 0;
    ASSERT_EQ(read(fromChild[0], &childPort, sizeof childPort), ssize_t(sizeof childPort));
    ASSERT_NE(childPort, 0);

    // Made after the fork: only this process holds it.
    QTcpSocket own;
    own.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(own.waitForConnected(5000));
    ConnectionOrigin origin;
    origin.setProcess(getpid());
    EXPECT_EQ(origin.check(own.localPort(), port, false), ConnectionOrigin::Owned);
    EXPECT_GT(ConnectionOrigin::clientInode(own.localPort(), port), 0);

    // The child's socket is this process's family's, once the process
    // table has been read.
    EXPECT_EQ(origin.check(childPort, port, false), ConnectionOrigin::NotYetSeen);
    origin.rescan();
    EXPECT_EQ(origin.check(childPort, port, true), ConnectionOrigin::Owned);

    // Seen from the child's side, this process's socket is a stranger's.
    ConnectionOrigin fromChildSide;
    fromChildSide.setProcess(child);
    fromChildSide.rescan();
    EXPECT_EQ(fromChildSide.check(own.localPort(), port, true), ConnectionOrigin::NotOwned);

    ASSERT_EQ(write(toChild[1], "x", 1), 1);
    int status = 0;
    waitpid(child, &status, 0);
    // Its end closed: nobody holds it. The ended child holds nothing.
    EXPECT_EQ(origin.check(childPort, port, true), ConnectionOrigin::Closed);
    EXPECT_EQ(fromChildSide.check(own.localPort(), port, true), ConnectionOrigin::ProcessEnded);
    for (int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1]})
        close(fd);
}

} // namespace
