// Summaries and outputs named by what a user may give: a device, a FIFO
// nobody reads, a name that is not UTF-8.
#include "tests/standins/host/HostTestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <sys/stat.h>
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
    "20\t300\trs3\tG\tA\t.\t.\t.\tGT\t1|0\t0|1\t0|1\n";

const QByteArray oldOutput = "old output\n";

class SummaryTargets : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
    QString target() const { return writeFile(dir.path(), "target.vcf", targetText); }
};

// A summary that is a device or a pipe could only be written after the
// output is committed: it is refused before anything is read, and the old
// output stays.
TEST_F(SummaryTargets, ASummaryDeviceThatRefusesWritesLeavesTheOldOutput)
{
    const struct
    {
        const char* name;
        QString script;
    } cases[] = {
        {"/dev/full", "exec '%1' --target='%2' --out='%3' --quiet --summary=/dev/full --worker='%4'"},
        {"closed pipe", "'%1' --target='%2' --out='%3' --quiet --summary=/dev/stdout --worker='%4' | true; "
                        "exit ${PIPESTATUS:-1}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(dir.path(), "out.vcf", oldOutput);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("FAKEWORKER_MODE", "echo");
        const QString script = QString(c.script).arg(IMPUTEHOST_PATH, target(), path("out.vcf"), FAKEWORKER_PATH);
        const HostRun run = runProgram("bash", {"-c", script}, environment);
        ASSERT_TRUE(run.err.contains("cannot write the summary")) << run.err.toStdString();
        EXPECT_EQ(readAll(path("out.vcf")).left(20).toStdString(), oldOutput.toStdString())
            << "exit 1, yet the output was replaced";
    }
}

// A summary FIFO would keep the host waiting for a reader, deaf to what
// timeout(1) sends: it is refused at once, before the worker starts.
TEST_F(SummaryTargets, ASummaryFifoIsRefusedBeforeTheRun)
{
    const QString fifo = path("summary.fifo");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("FAKEWORKER_MODE", "echo");
    environment.insert("FAKEWORKER_DUMP", path("dump.txt"));
    QElapsedTimer timer;
    timer.start();
    const HostRun run = runProgram("timeout", {"-k", "8", "2", IMPUTEHOST_PATH, "--target=" + target(),
                                               "--out=" + path("out.vcf"), "--quiet", "--summary=" + fifo,
                                               "--worker=" FAKEWORKER_PATH},
                                   environment);
    EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("cannot write the summary " + QFile::encodeName(fifo) + ": it is not a regular file"))
        << run.err.toStdString();
    EXPECT_LT(timer.elapsed(), 2000);
    EXPECT_FALSE(QFile::exists(path("out.vcf")));
    EXPECT_FALSE(QFile::exists(path("dump.txt"))) << "the worker was started";
}

// Names are bytes: an output or summary named in bytes that are not UTF-8 is
// written under that very name, and a target so named is read.
TEST_F(SummaryTargets, NamesThatAreNotUtf8AreTheFilesWritten)
{
    writeFile(dir.path(), "target.vcf", targetText);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("FAKEWORKER_MODE", "echo");
    const QString script =
        QString("cd '%1' && cp target.vcf \"$(printf 't\\377.vcf')\" && "
                "exec '%2' --target=\"$(printf 't\\377.vcf')\" --out=\"$(printf 'o\\377.vcf')\" "
                "--summary=\"$(printf 's\\377.json')\" --quiet --worker='%3'")
            .arg(dir.path(), IMPUTEHOST_PATH, FAKEWORKER_PATH);
    const HostRun run = runProgram("sh", {"-c", script}, environment);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QByteArray base = QFile::encodeName(dir.path()) + "/";
    struct stat info;
    EXPECT_EQ(stat((base + "o\xff.vcf").constData(), &info), 0) << filesIn(dir.path()).join(' ').toStdString();
    EXPECT_EQ(stat((base + "s\xff.json").constData(), &info), 0) << filesIn(dir.path()).join(' ').toStdString();
    // QDir cannot name these files to remove them.
    runProgram("sh", {"-c", QString("rm -f '%1'/*").arg(dir.path())});
}

} // namespace
