/*
 * Runs the real worker program as a child process and checks its exit code and both output streams
 * byte for byte. The cases cover unusable arguments, the help flags, and a run that gets past
 * option checking but finds no host. In these runs stdout carries nothing but the usage text,
 * while control lines such as ERROR and STARTUP_COMPLETE go to stderr.
 */
#include "tests/support/QtPrinters.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace {

struct WorkerResult
{
    // Stays -1 when the worker failed to start, crashed or ran out of time, so a test expecting
    // exit code 1 fails instead of reading a meaningless code.
    int status = -1;
    QByteArray out;
    QByteArray err;
};

WorkerResult runWorker(const QStringList& args)
{
    QProcess process;
    process.start(QStringLiteral(IMPUTEWORKER_PATH), args);
    WorkerResult result;
    // waitForFinished is false on a timeout and also when the program did not start. The kill and
    // second wait end a worker that still runs before its QProcess is destroyed.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.status = process.exitCode();
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

QByteArray usageText()
{
    // The usage text contains the program's path, so the expected text uses the same constant that
    // runWorker starts.
    const QByteArray p = IMPUTEWORKER_PATH;
    return "\nUsage: " + p + " [params] refpanel.vcf targetpanel.vcf\n"
           "         or\n"
           "       " + p + " [params] targetpanel.vcf\n\n"
           "Params:\n"
           "  --out=file_name       Sends output to file (default: stdout)\n"
           "  --ped=pedFileName\n"
           "  --window=50000\n"
           "  --overlap=3000\n"
           "  --nThreads=4\n"
           "  --nSamplingsPerIndividual=4\n"
           "  --lowmem=true\n"
           "  --burninits=5\n"
           "  --phase40its=5\n"
           "  --niterations=5\n"
           "  --impute=true\n"
           "  --cluster=0.005\n"
           "  --ne=1000000.0\n"
           "  --err=0.0001\n"
           "  --gprobs=false\n"
           "  --usepedigree=false\n"
           "  --keeptargmismatches=false\n"
           "\n";
}

const QByteArray missingPortLine =
    "ERROR\tNo --ipcPort param provided.\n\n"
    "Expected a localhost port to communicate over with a QDataStream.\n\n"
    "If you are seeing this, you are probably trying to run this program outside of the "
    "Orvix sub-process context it was designed for.\n";

}  // namespace

TEST(WorkerStartup, EndsWithOneErrorLine)
{
    struct Case
    {
        QStringList args;
        QByteArray err;
    };
    // The cases also fix which complaint wins: missing paths are reported before a missing port,
    // and a port of -1 counts as missing. With one path and imputation left on, the reference is
    // what is lacking. In the forged key, LF and TAB become spaces and the key ends at the equals
    // sign, so the message stays on one line.
    const Case cases[] = {
        {{}, "ERROR\tNo refFilePath or targetFilePath specified.\n"},
        {{"t.vcf", "--impute=false"}, missingPortLine},
        {{"r.vcf", "t.vcf", "--ipcport=-1"}, missingPortLine},
        {{"t.vcf", "--ipcport=5"}, "ERROR\tNeed both reference and target to impute.\n"},
        {{"r.vcf", "t.vcf", "--ipcport=5", "--foo=1"}, "ERROR\tBad parameter foo.\n"},
        {{"r.vcf", "t.vcf", "--ipcport=5", "--window=0"}, "ERROR\tParam window must be a positive integer.\n"},
        {{"r.vcf", "t.vcf", "--ipcport=5", "--lowmem=no"},
         "ERROR\tParam lowmem must be either \"true\" or \"false\".\n"},
        // Neither a key nor a path can add a line of its own.
        {{"r.vcf", "t.vcf", "--ipcport=5", "--x\nSTARTUP_COMPLETE\ty=1"},
         "ERROR\tBad parameter x STARTUP_COMPLETE y.\n"},
        {{"r.vcf\nSTARTUP_COMPLETE", "t.vcf", "--ipcport=5"},
         "ERROR\tPanel paths must not contain TAB, CR or LF characters.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        const WorkerResult r = runWorker(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, QByteArray());
    }
}

TEST(WorkerStartup, HelpPrintsUsageThenEmptyError)
{
    for (const QString& flag : {QStringLiteral("-h"), QStringLiteral("--help")}) {
        SCOPED_TRACE(flag.toStdString());
        const WorkerResult r = runWorker({flag});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, usageText());
        EXPECT_EQ(r.err, QByteArray("ERROR\t\n"));
    }
    // An earlier bad option wins over help.
    const WorkerResult r = runWorker({"--foo=1", "-h"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, QByteArray());
    EXPECT_EQ(r.err, QByteArray("ERROR\tBad parameter foo.\n"));
}

// Without a host listening, the run stops at its first transfer.
TEST(WorkerStartup, AnnouncesStartupWhenOptionsAreUsable)
{
    // Port 0 passes option checking, unlike -1, and ipcport and ipcPort are both accepted. A
    // single path is the target when imputation is off, so both runs begin by asking for the
    // samples of t.vcf.
    const QStringList cases[] = {
        {"r.vcf", "t.vcf", "--ipcport=0"},
        {"t.vcf", "--impute=false", "--ipcPort=1", "--out=x", "--ped=y"},
    };
    for (const QStringList& args : cases) {
        SCOPED_TRACE(args.join(QLatin1Char(' ')).toStdString());
        const WorkerResult r = runWorker(args);
        EXPECT_EQ(r.status, 1);
        // The wording after the last ERROR tab depends on how the connection fails, so only the
        // prefix is compared. The count of three line feeds then shows that exactly one error line
        // follows.
        EXPECT_TRUE(r.err.startsWith("STARTUP_COMPLETE\nREAD_SAMPLES\tt.vcf\nERROR\t")) << r.err.constData();
        EXPECT_EQ(r.err.count('\n'), 3);
        EXPECT_EQ(r.out, QByteArray());
    }
}
