// How a run ends, whatever ends it: each early failure the checks before the
// run know and each signal that would end the process leave a true summary,
// none of the run's temporary files and no worker; and what the run is given
// on its standard descriptors, closed ones among them.
#include "tests/standins/host/HostTestSupport.h"

#include "standins/host/InterruptWatch.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <memory>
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

const QByteArray oldSummary = "{\"status\": \"ok\", \"from\": \"an earlier run\"}\n";

// The host run by sh, so that a case can set the open-file limit and the
// standard descriptors (shell text after the command); the worker option
// comes first, so that a case's last argument stays last.
HostRun runHostInShell(const QStringList& arguments, const QString& limit, const QString& redirections,
                       const QString& mode, const QString& dumpPath)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("FAKEWORKER_MODE", mode);
    environment.insert("FAKEWORKER_DUMP", dumpPath);
    const QString script = (limit.isEmpty() ? QString() : "ulimit -n " + limit + " || exit 97; ")
        + "exec \"$0\" \"$@\" " + redirections;
    return runProgram("sh", QStringList({"-c", script, IMPUTEHOST_PATH, "--worker=" FAKEWORKER_PATH}) + arguments,
                      environment);
}

class RunEnd : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
    QString target() const { return writeFile(dir.path(), "target.vcf", targetText); }
};

// After a good run, a rerun that fails before it starts must not leave the
// earlier "ok" behind: every kind of mistake the checks before the run find.
TEST_F(RunEnd, EveryEarlyFailureWritesAFailedSummary)
{
    QDir(dir.path()).mkdir("folder.vcf");
    const QString tabbed = writeFile(dir.path(), "a\tb.vcf", targetText);
    const QString index = writeFile(dir.path(), "o.vcf.gz.csi", targetText);
    const struct
    {
        QStringList arguments; // after --target=target.vcf --out=out.vcf, unless they give their own
        const char* message;
        QString limit = {};
        QString redirections = {};
    } cases[] = {
        {{"--threads=2"}, "unknown option --threads"},
        {{"--frobnicate"}, "unknown option --frobnicate"},
        {{"--quiet=yes"}, "--quiet takes no value"},
        {{"--strict=true"}, "--strict takes no value"},
        {{"--help=me"}, "--help takes no value"},
        {{"stray.vcf"}, "unexpected argument stray.vcf"},
        {{"--window"}, "option --window needs a value"},
        {{"--impute=yes"}, "--impute must be true or false"},
        {{"--gprobs=1"}, "--gprobs must be true or false"},
        {{"--keeptargmismatches=no"}, "--keeptargmismatches must be true or false"},
        {{"--lowmem=maybe"}, "--lowmem must be true or false"},
        {{"--window=0"}, "--window must be a whole number from 1 to 10000000"},
        {{"--overlap=-1"}, "--overlap must be a whole number of 0 or more"},
        {{"--nthreads=0"}, "--nthreads must be a whole number from 1 to"},
        {{"--nsamplingsperindividual=101"}, "--nsamplingsperindividual must be a whole number from 1 to 100"},
        {{"--burninits=101"}, "--burninits must be a whole number from 0 to 100"},
        {{"--phase40its=x"}, "--phase40its must be a whole number from 0 to 100"},
        {{"--niterations=-1"}, "--niterations must be a whole number from 0 to 100"},
        {{"--cluster=inf"}, "--cluster must be a finite number of 0 or more"},
        {{"--ne=0"}, "--ne must be a finite number greater than 0"},
        {{"--err=1"}, "--err must be a number greater than 0 and less than 1"},
        {{"--nthreads=60"}, "too many open files: the open-file limit of 64 is too low for 60 worker threads", "64"},
        {{}, "too many open files: the open-file limit of 20 is too low for imputehost", "20"},
        {{"--usepedigree=true"}, "--usepedigree is set by imputehost"},
        {{"--ped=family.fam"}, "--ped is set by imputehost"},
        {{"--ipcport=5"}, "--ipcport is chosen by imputehost"},
        {{"--window=10", "--overlap=10"}, "--overlap must be less than --window (10 is not less than 10)"},
        {{"--impute=true"}, "--impute=true needs a reference panel"},
        {{"--out=" + path("out.vcf")}, "no target panel: give --target=FILE"},
        {{"--target=" + target()}, "no output file: give --out=FILE"},
        {{"--target=" + tabbed, "--out=" + path("out.vcf")}, "holds a TAB, CR or LF"},
        {{"--target=" + target(), "--out=" + path("out.txt")}, "the name must end in .vcf, .vcf.gz or .bcf"},
        {{"--target=" + target(), "--out=" + path("folder.vcf")}, "is a directory"},
        {{"--target=-", "--out=" + path("out.vcf")}, "the target panel is to be read from standard input (\"-\"), "
                                                     "which is closed", "", "<&-"},
        {{"--target=" + target(), "--reference=-", "--out=" + path("out.vcf")},
         "the reference panel is to be read from standard input (\"-\"), which is closed", "", "<&-"},
        {{"--target=" + target(), "--reference=" + target(), "--out=" + path("out.vcf")},
         "the target panel and the reference panel are the same file"},
        {{"--target=" + target(), "--out=" + target()}, "would overwrite an input (the target panel)"},
        {{"--target=" + target(), "--out=" + path("o.vcf.gz"), "--worker=" + path("o.vcf.gz")},
         "would overwrite the worker program"},
        {{"--target=" + index, "--out=" + path("o.vcf.gz")}, "is the output's index"},
        {{"--target=" + path("missing.vcf"), "--out=" + path("out.vcf")}, "cannot open"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        writeFile(dir.path(), "summary.json", oldSummary);
        QFile::remove(path("dump.txt"));
        QStringList arguments = {"--summary=" + path("summary.json")};
        if (!c.arguments.join(' ').contains("--target=") && !c.arguments.join(' ').contains("--out="))
            arguments << "--target=" + target() << "--out=" + path("out.vcf");
        if (c.arguments.join(' ').contains("--worker=")) {
            QFile::remove(path("o.vcf.gz"));
            QFile::copy(FAKEWORKER_PATH, path("o.vcf.gz"));
        }
        arguments += c.arguments;
        const HostRun run = runHostInShell(arguments, c.limit, c.redirections, "echo", path("dump.txt"));
        ASSERT_NE(run.exitCode, 97) << "cannot set the open-file limit";
        EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(c.message)) << run.err.toStdString();
        const QJsonObject summary = readJson(path("summary.json"));
        EXPECT_EQ(summary.value("status").toString(), QString("failed"));
        EXPECT_EQ(summary.value("exitStatus").toInt(), 1);
        EXPECT_TRUE(summary.value("error").toString().contains(c.message))
            << summary.value("error").toString().toStdString();
        EXPECT_FALSE(QFile::exists(path("dump.txt"))) << "the worker was started";
        EXPECT_FALSE(QFile::exists(path("out.vcf")));
        EXPECT_TRUE(filesIn(dir.path()).filter(".part").isEmpty());
        EXPECT_EQ(readAll(index), targetText);
    }
}

// A mistake on a command line whose summary is refused: both are told, and
// no summary is written anywhere.
TEST_F(RunEnd, AMistakeWithARefusedSummaryWritesNone)
{
    const HostRun run = runHostInShell({"--threads=2", "--target=" + target(), "--out=" + path("out.vcf"),
                                        "--summary=" + target()},
                                       QString(), QString(), "echo", path("dump.txt"));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("unknown option --threads")) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("summary " + target().toLocal8Bit() + " would overwrite the target panel"))
        << run.err.toStdString();
    EXPECT_EQ(readAll(target()), targetText);
}

// signal(7)'s signals whose default action ends the process (Term or Core).
const QSet<int>& terminatingSignals()
{
    static const QSet<int> all = [] {
        QSet<int> signals_ = {SIGHUP,  SIGINT,  SIGQUIT, SIGILL,    SIGTRAP, SIGABRT, SIGBUS, SIGFPE,
                              SIGKILL, SIGUSR1, SIGSEGV, SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM, SIGSTKFLT,
                              SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS};
        for (int s = SIGRTMIN; s <= SIGRTMAX; ++s)
            signals_.insert(s);
        return signals_;
    }();
    return all;
}

TEST(RunEndSignals, EverySignalThatWouldEndTheProcessIsWatchedButTheFaultsItRaisesItself)
{
    const QVector<int> watched = InterruptWatch::endingSignals();
    QSet<int> expected = terminatingSignals();
    // SIGKILL cannot be caught; after a fault of its own the process cannot go on.
    for (int unwatched : {SIGKILL, SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGSEGV, SIGSYS})
        expected.remove(unwatched);
    EXPECT_EQ(QSet<int>(watched.begin(), watched.end()), expected);
    EXPECT_EQ(QSet<int>(watched.begin(), watched.end()).size(), watched.size());
}

// One host that hangs in its worker, in a folder of its own, with the summary
// of an earlier run in place.
struct HangingRun
{
    std::unique_ptr<QTemporaryDir> dir = std::make_unique<QTemporaryDir>();
    QProcess host;
    pid_t worker = 0;
    QString path(const QString& name) const { return dir->filePath(name); }

    // A host left running by a failed check is ended as a run is, so that
    // its worker does not outlive the test.
    ~HangingRun()
    {
        if (host.state() != QProcess::NotRunning) {
            kill(pid_t(host.processId()), SIGTERM);
            host.waitForFinished(20000);
        }
    }

    void start()
    {
        writeFile(dir->path(), "summary.json", oldSummary);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("FAKEWORKER_MODE", "hang");
        environment.insert("FAKEWORKER_DUMP", path("dump.txt"));
        host.setProcessEnvironment(environment);
        host.start(IMPUTEHOST_PATH, {"--target=" + writeFile(dir->path(), "target.vcf", targetText),
                                     "--out=" + path("out.vcf"), "--summary=" + path("summary.json"),
                                     "--worker=" FAKEWORKER_PATH});
    }
    bool waitForWorker()
    {
        QByteArray dump;
        for (int i = 0; i < 600 && !dump.contains("pid "); ++i) {
            QThread::msleep(50);
            dump = readAll(path("dump.txt"));
        }
        worker = pid_t(dump.mid(dump.indexOf("pid ") + 4).trimmed().toLongLong());
        return worker > 0;
    }
    bool workerGone() const
    {
        for (int i = 0; i < 100; ++i) {
            if (kill(worker, 0) != 0)
                return true;
            QThread::msleep(50);
        }
        return false;
    }
};

// Batch schedulers send SIGUSR1, SIGUSR2, SIGALRM or SIGXCPU before a limit,
// a user SIGINT or SIGQUIT, a supervisor SIGTERM: whichever comes, the run
// ends by it, with its summary, without its temporary output or its worker.
TEST(RunEndSignals, EverySignalThatWouldEndTheProcessEndsTheRunThroughItsSummary)
{
    const QVector<int> signals_ = InterruptWatch::endingSignals();
    const int batch = 6;
    for (int from = 0; from < signals_.size(); from += batch) {
        std::vector<std::unique_ptr<HangingRun>> runs;
        for (int i = from; i < qMin(from + batch, signals_.size()); ++i) {
            runs.push_back(std::make_unique<HangingRun>());
            runs.back()->start();
        }
        for (int i = 0; i < int(runs.size()); ++i) {
            const int signal = signals_.at(from + i);
            const QString name = InterruptWatch::signalName(signal);
            SCOPED_TRACE(name.toStdString());
            HangingRun& run = *runs.at(i);
            ASSERT_TRUE(run.waitForWorker()) << "state " << run.host.state() << ", dump "
                                             << readAll(run.path("dump.txt")).toStdString() << ", stderr "
                                             << run.host.readAllStandardError().toStdString();
            EXPECT_EQ(filesIn(run.dir->path()).filter(".part").size(), 1);
            kill(pid_t(run.host.processId()), signal);
            if (!InterruptWatch::interrupts(signal)) {
                // A closed pipe on standard error fails the write instead.
                EXPECT_FALSE(run.host.waitForFinished(500)) << "the run ended by " << name.toStdString();
                kill(pid_t(run.host.processId()), SIGTERM);
            }
            ASSERT_TRUE(run.host.waitForFinished(20000));
            const int ended = InterruptWatch::interrupts(signal) ? signal : SIGTERM;
            EXPECT_EQ(run.host.exitStatus(), QProcess::CrashExit);
            EXPECT_EQ(run.host.exitCode(), ended);
            const QJsonObject summary = readJson(run.path("summary.json"));
            EXPECT_EQ(summary.value("status").toString(), QString("interrupted"));
            EXPECT_EQ(summary.value("exitStatus").toInt(), 128 + ended);
            EXPECT_EQ(summary.value("error").toString(), "interrupted by " + InterruptWatch::signalName(ended));
            EXPECT_EQ(filesIn(run.dir->path()), QStringList({"dump.txt", "summary.json", "target.vcf"}));
            EXPECT_TRUE(run.workerGone()) << "the worker still runs";
        }
    }
}

// The kernel sends SIGXCPU again each second past the soft CPU limit, and
// a timer its signal at each expiry: a repeat is the same interruption, and
// the run still ends with its summary.
TEST(RunEndSignals, ARepeatedNoticeIsOneInterruption)
{
    HangingRun run;
    run.start();
    ASSERT_TRUE(run.waitForWorker());
    for (int i = 0; i < 3; ++i) {
        kill(pid_t(run.host.processId()), SIGXCPU);
        QThread::msleep(i == 0 ? 0 : 300);
    }
    ASSERT_TRUE(run.host.waitForFinished(20000));
    EXPECT_EQ(run.host.exitCode(), SIGXCPU);
    EXPECT_EQ(readJson(run.path("summary.json")).value("status").toString(), QString("interrupted"));
}

TEST_F(RunEnd, APedigreeIsReadFromStandardInputAsThePanelsAre)
{
    const QString family = writeFile(dir.path(), "family.fam", "F S3 S1 S2 0 0\n");
    const HostRun run = runHostInShell({"--target=" + target(), "--out=" + path("out.vcf"), "--pedigree=-",
                                        "--quiet"},
                                       QString(), "< '" + family + "'", "echo", path("dump.txt"));
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(readAll(path("dump.txt")).contains("triple S3 S1 S2")) << readAll(path("dump.txt")).toStdString();
}

// A program reading the host's standard error may go away: the run goes on
// to its output and summary. A descriptor closed at the start gets none of
// the host's files.
TEST_F(RunEnd, ClosedStandardDescriptorsNeitherEndTheRunNorTakeItsFiles)
{
    const struct
    {
        const char* name;
        QString script;
    } cases[] = {
        {"standard error a pipe nobody reads", "(sleep 1; exec \"$0\" \"$@\") 2>&1 | true"},
        {"standard error closed", "exec \"$0\" \"$@\" 2>&-"},
        {"standard output closed", "exec \"$0\" \"$@\" >&-"},
        {"all closed", "exec \"$0\" \"$@\" <&- >&- 2>&-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path("out.vcf"));
        writeFile(dir.path(), "summary.json", oldSummary);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // A line the host shows as it came, before the output is committed.
        environment.insert("FAKEWORKER_MODE", "lines");
        runProgram("sh", {"-c", c.script, IMPUTEHOST_PATH, "--target=" + target(), "--out=" + path("out.vcf"),
                          "--summary=" + path("summary.json"), "--worker=" FAKEWORKER_PATH},
                   environment);
        EXPECT_EQ(readJson(path("summary.json")).value("status").toString(), QString("ok"));
        VcfContent output;
        QString error;
        ASSERT_TRUE(readVcf(path("out.vcf"), &output, &error)) << error.toStdString();
        EXPECT_EQ(output.rows.size(), 3);
        EXPECT_EQ(readAll(path("out.vcf")).count("imputehost:"), 0) << "messages went into the output";
        EXPECT_TRUE(filesIn(dir.path()).filter(".part").isEmpty());
    }
}

// The worker must not hold the host's files: not the partial output, which it
// could keep open past the run, nor anything else the host opened.
TEST_F(RunEnd, TheWorkerInheritsNoneOfTheHostsFiles)
{
    const HostRun run = runHostInShell({"--target=" + target(), "--out=" + path("out.vcf"), "--quiet",
                                        "--summary=" + path("summary.json")},
                                       QString(), "3<'" + target() + "'", "descriptors", path("dump.txt"));
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QByteArray dump = readAll(path("dump.txt"));
    ASSERT_TRUE(dump.contains("fd 0 ")) << dump.toStdString();
    for (const QByteArray& line : dump.split('\n')) {
        if (!line.startsWith("fd "))
            continue;
        EXPECT_FALSE(line.contains(dir.path().toLocal8Bit()) && !line.contains("dump.txt")) << line.toStdString();
        EXPECT_FALSE(line.contains(".part")) << line.toStdString();
    }
}

// A worker's exit status and the signal that killed it are told apart.
TEST_F(RunEnd, TheSummaryTellsTheWorkersExitStatusAndSignalApart)
{
    const struct
    {
        const char* mode;
        QJsonValue status;
        QJsonValue signal;
    } cases[] = {
        {"echo", 0, QJsonValue()},
        {"die", 3, QJsonValue()},
        {"signal-9", QJsonValue(), "SIGKILL"},
        {"signal-15", QJsonValue(), "SIGTERM"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        runHostWithFake({"--target=" + target(), "--out=" + path("out.vcf"), "--quiet",
                         "--summary=" + path("summary.json")},
                        c.mode);
        const QJsonObject summary = readJson(path("summary.json"));
        ASSERT_TRUE(summary.contains("workerExitStatus"));
        ASSERT_TRUE(summary.contains("workerSignal"));
        EXPECT_EQ(summary.value("workerExitStatus"), c.status);
        EXPECT_EQ(summary.value("workerSignal"), c.signal);
    }
}

} // namespace
