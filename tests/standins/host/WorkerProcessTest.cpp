// The worker as a process: started through a wrapper that keeps it as a
// child, and stopped when the host is told twice to end.
#include "tests/standins/host/HostTestSupport.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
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
    "20\t200\t.\tC\tT\t.\t.\t.\tGT\t0|1\t1|0\t.|.\n";

// Each test gets a folder of its own, removed with the fixture. A call to target() both writes the
// panel and gives its path, so it can stand directly in an argument list.
class WorkerProcess : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
    QString target() const { return writeFile(dir.path(), "target.vcf", targetText); }
};

// A wrapper such as /usr/bin/time or a script without exec runs the worker as
// its child: the worker's connections are still the worker's.
TEST_F(WorkerProcess, AWorkerRunAsAWrappersChildIsServed)
{
    // Without exec the shell stays as the worker's parent, and "$@" hands on the host's arguments
    // unchanged, among them the port the worker must connect to.
    const QString wrapper =
        writeFile(dir.path(), "wrapper.sh", QString("#!/bin/sh\n'%1' \"$@\"\n").arg(FAKEWORKER_PATH).toLocal8Bit());
    // setPermissions replaces the whole mode, so reading is named as well: the shell has to read
    // the script to run it.
    QFile::setPermissions(wrapper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // No branch of the fake worker matches "echo", so it runs straight through: samples, records,
    // output, exit 0.
    environment.insert("FAKEWORKER_MODE", "echo");
    const HostRun run = runProgram(IMPUTEHOST_PATH,
                                   {"--target=" + target(), "--out=" + path("out.vcf"), "--quiet",
                                    "--worker=" + wrapper},
                                   environment);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(QFile::exists(path("out.vcf")));
}

// Without --worker the host runs the imputeworker beside itself: a summary
// naming that program is refused as one naming --worker is.
TEST_F(WorkerProcess, ASummaryNamingTheWorkerFoundBesideTheHostIsRefused)
{
    // Both programs are copied into one folder under these names, so the host finds this worker
    // beside itself and a failed check can damage only the copy.
    const QString host = path("imputehost");
    const QString worker = path("imputeworker");
    ASSERT_TRUE(QFile::copy(IMPUTEHOST_PATH, host));
    ASSERT_TRUE(QFile::copy(FAKEWORKER_PATH, worker));
    const QFile::Permissions runnable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    QFile::setPermissions(host, runnable);
    QFile::setPermissions(worker, runnable);
    const QByteArray program = readAll(worker);
    QFile::link(worker, path("link.json"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("FAKEWORKER_MODE", "echo");
    for (const QString& summary : {worker, path("link.json")}) {
        SCOPED_TRACE(summary.toStdString());
        const HostRun run = runProgram(
            host, {"--target=" + target(), "--out=" + path("out.vcf"), "--quiet", "--summary=" + summary}, environment);
        EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
        EXPECT_TRUE(readAll(worker) == program) << "the summary overwrote the worker program";
        // The worker is restored for the next pass. QFile::copy does not replace an existing file,
        // hence the removal first; link.json holds a path, so it leads to the new copy too.
        QFile::remove(worker);
        QFile::copy(FAKEWORKER_PATH, worker);
        QFile::setPermissions(worker, runnable);
    }
    // Nor may the output name it.
    QFile::link(worker, path("link.vcf"));
    const HostRun run =
        runProgram(host, {"--target=" + target(), "--out=" + path("link.vcf"), "--quiet"}, environment);
    EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("would overwrite the worker program")) << run.err.toStdString();
    EXPECT_TRUE(readAll(worker) == program) << "the output overwrote the worker program";
}

// A second signal ends the host at once; a stopped worker must not outlive it.
TEST_F(WorkerProcess, ASecondSignalLeavesNoStoppedWorkerBehind)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("FAKEWORKER_MODE", "hang");
    environment.insert("FAKEWORKER_DUMP", path("dump.txt"));
    QProcess host;
    host.setProcessEnvironment(environment);
    host.start(IMPUTEHOST_PATH, {"--target=" + target(), "--out=" + path("out.vcf"), "--quiet",
                                 "--worker=" FAKEWORKER_PATH});
    ASSERT_TRUE(host.waitForStarted(10000));
    QByteArray dump;
    // Waits up to 20 seconds (400 times 50 ms). The fake worker writes its pid only after it has
    // received the samples, so the run is under way by then.
    for (int i = 0; i < 400 && !dump.contains("pid "); ++i) {
        QThread::msleep(50);
        dump = readAll(path("dump.txt"));
    }
    const int at = dump.indexOf("pid ");
    ASSERT_GE(at, 0) << dump.toStdString();
    // With "samples S1 S2 S3\npid 4321\n", at is 17 and the newline is at 25, so mid(21, 4) gives
    // "4321".
    const pid_t worker = pid_t(dump.mid(at + 4, dump.indexOf('\n', at) - at - 4).toLongLong());
    // Text that is no number converts to 0, and kill() with 0 would signal the test's own process
    // group.
    ASSERT_GT(worker, 0);
    // The stop comes before the host is signalled: a stopped process acts on SIGKILL but leaves
    // SIGTERM pending, so a polite request cannot end this worker.
    kill(worker, SIGSTOP);
    // Two different signals are used because a second SIGTERM sent while the first is pending
    // would merge with it.
    kill(pid_t(host.processId()), SIGTERM);
    kill(pid_t(host.processId()), SIGINT);
    ASSERT_TRUE(host.waitForFinished(10000));
    const QByteArray err = host.readAllStandardError();
    EXPECT_EQ(err.count("stopped at once"), 1) << err.toStdString();
    bool gone = false;
    for (int i = 0; i < 100 && !gone; ++i) {
        // Signal 0 delivers nothing and only asks whether the process exists. A dead process not
        // yet reaped still counts, hence up to 5 seconds of retries.
        gone = kill(worker, 0) != 0;
        if (!gone)
            QThread::msleep(50);
    }
    // A failing test must not leave a stopped process on the machine.
    if (!gone) {
        kill(worker, SIGKILL);
        kill(worker, SIGCONT);
    }
    EXPECT_TRUE(gone) << "the stopped worker outlived the host";
}

} // namespace
