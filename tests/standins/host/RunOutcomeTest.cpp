// What a run tells at its end: the summary of failed and interrupted runs,
// the lines a user meets for mistaken options and a worker's death, and the
// connections a run takes as the worker's.
#include "tests/standins/host/HostTestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// Four records at 100, 200, 300 and 400 for three samples; the counts of 4 in the tests below come
// from here. The record at 200 has no ID and a missing call for S3, so a plain run meets both.
const QByteArray targetText =
    "##fileformat=VCFv4.2\n"
    "##contig=<ID=20,length=1000>\n"
    "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
    "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\tS1\tS2\tS3\n"
    "20\t100\trs1\tA\tG\t.\t.\t.\tGT\t0|1\t1|1\t0|0\n"
    "20\t200\t.\tC\tT\t.\t.\t.\tGT\t0|1\t1|0\t.|.\n"
    "20\t300\trs3\tG\tA\t.\t.\t.\tGT\t1|0\t0|1\t0|1\n"
    "20\t400\trs4\tT\tC\t.\t.\t.\tGT\t0|0\t0|1\t1|1\n";

// Planted where a run will write its summary. The words "an earlier run" are what a test searches
// for to see whether the old file outlived the run.
const QByteArray oldSummary = "{\"status\": \"ok\", \"from\": \"an earlier run\"}\n";

// Text that is not a JSON object gives an empty object, whose values read as 0 or as an empty
// string. A check for 0 therefore proves something only beside one that a missing summary would
// fail, such as the status.
QJsonObject readSummary(const QString& path)
{
    return QJsonDocument::fromJson(readAll(path)).object();
}

class RunOutcome : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    // Names are relative to a temporary directory that each test gets anew and that is deleted
    // with the fixture; within one test, the cases of a loop share it.
    QString path(const QString& name) const { return dir.filePath(name); }
    QString target() const { return writeFile(dir.path(), "target.vcf", targetText); }

    // The host against the fake worker in a mode that hangs, once the
    // worker has told its process id.
    void startHanging(QProcess* host, const QString& mode)
    {
        // The mode and the dump path travel in the host's environment, since the host starts the
        // worker itself and the test has no other hold on it.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("FAKEWORKER_MODE", mode);
        environment.insert("FAKEWORKER_DUMP", path("dump.txt"));
        host->setProcessEnvironment(environment);
        host->start(IMPUTEHOST_PATH, {"--target=" + target(), "--out=" + path("out.vcf"), "--quiet",
                                      "--summary=" + path("summary.json"), "--worker=" FAKEWORKER_PATH});
        ASSERT_TRUE(host->waitForStarted(10000));
        QByteArray dump;
        // Waits up to 400 times 50 ms, 20 seconds, for the worker's sign of life. A signal sent
        // earlier could reach the host before it has a worker, which is another case than the ones
        // tested. The id itself is not used, so a half-written line will do.
        for (int i = 0; i < 400 && !dump.contains("pid "); ++i) {
            QThread::msleep(50);
            dump = readAll(path("dump.txt"));
        }
        ASSERT_TRUE(dump.contains("pid ")) << dump.toStdString();
    }
};

TEST_F(RunOutcome, MistakenOptionsAreToldInTheHostsWordsBeforeTheWorkerStarts)
{
    // Messages are searched for as parts of the error text. The --nthreads ones stop before the
    // upper bound because it depends on the open-file limit of the machine. No case gives
    // --window, so the 50000 that --overlap=60000 is held against is the default. The values 1e-50
    // and 1e300 are finite as double, but would become 0 and infinity as float; they are refused
    // like a written 0 or inf.
    const struct
    {
        const char* option;
        const char* message;
    } cases[] = {
        {"--foo", "unknown option --foo"},
        {"--version", "unknown option --version"},
        {"--quiet=yes", "--quiet takes no value"},
        {"--strict=true", "--strict takes no value"},
        {"--nthreads=100000", "--nthreads must be a whole number from 1 to "},
        {"--nthreads=0", "--nthreads must be a whole number from 1 to "},
        {"--window=1e3", "--window must be a whole number from 1 to 10000000, not \"1e3\""},
        {"--window=2147483647", "--window must be a whole number from 1 to 10000000"},
        {"--nsamplingsperindividual=99999999", "--nsamplingsperindividual must be a whole number from 1 to 100"},
        {"--burninits=101", "--burninits must be a whole number from 0 to 100"},
        {"--phase40its=2000000000", "--phase40its must be a whole number from 0 to 100"},
        {"--overlap=-1", "--overlap must be a whole number of 0 or more"},
        {"--overlap=60000", "--overlap must be less than --window (60000 is not less than 50000)"},
        {"--niterations=two", "--niterations must be a whole number from 0 to 100"},
        {"--ne=0", "--ne must be a finite number greater than 0, not \"0\""},
        {"--ne=inf", "--ne must be a finite number greater than 0, not \"inf\""},
        {"--ne=nan", "--ne must be a finite number greater than 0, not \"nan\""},
        {"--ne=1e-50", "--ne must be a finite number greater than 0, not \"1e-50\""},
        {"--ne=1e300", "--ne must be a finite number greater than 0, not \"1e300\""},
        {"--err=1e-50", "--err must be a number greater than 0 and less than 1, not \"1e-50\""},
        {"--cluster=inf", "--cluster must be a finite number of 0 or more"},
        {"--err=1", "--err must be a number greater than 0 and less than 1, not \"1\""},
        {"--cluster=nan", "--cluster must be a finite number of 0 or more"},
        {"--lowmem=maybe", "--lowmem must be true or false"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        // The fake worker would leave dump.txt if it ran. The cases share that path, so a worker
        // started in one of them would fail the later ones too.
        const HostRun run =
            runHostWithFake({"--target=" + target(), "--out=" + path("out.vcf"), c.option}, "echo", path("dump.txt"));
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.contains(c.message)) << run.err.toStdString();
        EXPECT_FALSE(run.err.contains("Param")) << run.err.toStdString();
        EXPECT_FALSE(run.err.contains("needs a value")) << run.err.toStdString();
        EXPECT_FALSE(QFile::exists(path("dump.txt"))) << "the worker was started";
    }
    // Values the worker takes still pass.
    const HostRun fine = runHostWithFake({"--target=" + target(), "--out=" + path("out.vcf"), "--quiet",
                                          "--nthreads=64", "--window=\"10\"", "--overlap=9", "--err=0.5",
                                          "--nsamplingsperindividual=100", "--niterations=100", "--ne=1e4"},
                                         "echo");
    // Several values sit on a bound: 100 is the most for --nsamplingsperindividual and
    // --niterations, and an overlap of 9 is the largest under a window of 10. The quotes around 10
    // are part of the argument, as no shell strips them here.
    EXPECT_EQ(fine.exitCode, 0) << fine.err.toStdString();
}

// Each worker thread holds a descriptor beside the worker's own: the bound
// follows the open-file limit, for the default thread count as well.
TEST_F(RunOutcome, TheThreadBoundLeavesRoomUnderTheOpenFileLimit)
{
    // The worker needs 16 descriptors beyond its threads: 500 threads need 516, and a limit of 512
    // leaves room for 512 - 16 = 496. In the same way 30 threads need 46, and a limit of 40 allows
    // 24. Under 4096 the fixed bound of 1024 applies first, with its own message. At 20 the sum
    // would still allow 4 threads, yet 4 and even 1 are refused, because the host itself does not
    // fit. An empty thread text leaves the option out.
    const struct
    {
        int limit;
        const char* threads;
        int exitCode;
        const char* message;
    } cases[] = {
        {512, "500", 1, "too many open files: the open-file limit of 512 is too low for 500 worker threads (it "
                        "needs 516; raise it with ulimit -n or give --nthreads=496)"},
        {512, "496", 0, ""},
        {4096, "1025", 1, "--nthreads must be a whole number from 1 to 1024, not \"1025\""},
        {40, "", 0, ""},
        {40, "30", 1, "the open-file limit of 40 is too low for 30 worker threads (it needs 46; raise it with "
                      "ulimit -n or give --nthreads=24)"},
        {40, "24", 0, ""},
        // The host needs descriptors of its own: the advice must not be one the host cannot take.
        {20, "", 1, "too many open files: the open-file limit of 20 is too low for imputehost"},
        {20, "4", 1, "too many open files: the open-file limit of 20 is too low for imputehost"},
        {20, "1", 1, "too many open files: the open-file limit of 20 is too low for imputehost"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.threads);
        // The shell lowers its own limit and then becomes the host through exec, so the host
        // inherits the limit and its exit code is the one seen. The first arg() fills %1; the call
        // with several texts then fills %2 to %6 in one pass, so a percent sign in a path is not
        // taken for a place to fill.
        const QString script = QString("ulimit -n %1 || exit 97; FAKEWORKER_MODE=echo exec '%2' --target='%3' "
                                       "--out='%4' --quiet %5 --worker='%6'")
                                   .arg(c.limit)
                                   .arg(IMPUTEHOST_PATH, target(), path("out.vcf"),
                                        *c.threads ? QString("--nthreads=") + c.threads : QString(),
                                        FAKEWORKER_PATH);
        const HostRun run = runProgram("sh", {"-c", script});
        // Code 97 is kept for a shell that could not set the limit, so that this is not mistaken
        // for a refusal by the host.
        ASSERT_NE(run.exitCode, 97) << "cannot set the open-file limit: " << run.err.toStdString();
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
        // An empty message is contained in any text, so the rows that succeed are judged by their
        // exit code alone.
        EXPECT_TRUE(run.err.contains(c.message)) << run.err.toStdString();
    }
}

TEST_F(RunOutcome, HelpSaysWhatGprobsWritesAndWhereTheWorkerIsLookedFor)
{
    const HostRun run = runProgram(IMPUTEHOST_PATH, {"--help"});
    ASSERT_EQ(run.exitCode, 0);
    // The help is wrapped and padded for the terminal; runs of blanks and line breaks become one
    // space, so the sentences below match wherever the lines break.
    const QByteArray help = run.out.simplified();
    for (const char* text : {"--gprobs=false write each call's probability (FORMAT/CGP) and each marker's INFO/AR2 and "
                             "INFO/DR2 (imputing runs only); without it none of them is written",
                             "without it imputehost runs the imputeworker beside itself, else the one of its build "
                             "tree, else imputeworker found on PATH",
                             "--nthreads=4 worker threads (at most 1024, fewer under a low open-file limit)"})
        EXPECT_TRUE(help.contains(text)) << text;
}

TEST_F(RunOutcome, OptionsThatOnlyImputationUsesWarnWhenNothingIsImputed)
{
    // Both options are valid, and the run has a target but no --reference, so there is nothing for
    // them to act on.
    for (const char* option : {"--gprobs=true", "--keeptargmismatches=true"}) {
        SCOPED_TRACE(option);
        const HostRun run = runHostWithFake({"--target=" + target(), "--out=" + path("out.vcf"), "--quiet", option,
                                             "--summary=" + path("summary.json")},
                                            "echo");
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        // Cuts the option at its '=' and puts the value back in the fixed text: "--gprobs=true"
        // gives "--gprobs" and then "=true was ignored".
        const QByteArray expected = QByteArray("imputehost: warning: ") + QByteArray(option).mid(0, QByteArray(option).indexOf('='))
            + "=true was ignored: it applies to imputation, and this run has no reference panel";
        EXPECT_TRUE(run.err.contains(expected)) << run.err.toStdString();
        // A warning shows in the status while the exit code stays 0, so a script that reads only
        // the exit code takes the run as done.
        EXPECT_EQ(readSummary(path("summary.json")).value("status").toString(), QString("warning"));
    }
}

// The worker is told the panels' full paths on lines of text.
TEST_F(RunOutcome, APanelPathWithATabOrLineBreakIsRefusedBeforeTheWorkerStarts)
{
    for (const char* name : {"a\tb.vcf", "a\nb.vcf", "a\rb.vcf"}) {
        // Encoded, the control character shows in the trace as text, a TAB as %09, and does not
        // break the line.
        SCOPED_TRACE(QByteArray(name).toPercentEncoding().toStdString());
        // The file really exists and holds a good panel, so its name is the one thing left to
        // refuse.
        const QString panel = writeFile(dir.path(), name, targetText);
        for (const QString& option : {"--target=" + panel, "--reference=" + panel}) {
            QStringList arguments = {"--out=" + path("out.vcf"), option};
            // A reference is given together with a sound target, so that the refusal comes from
            // the reference's path and not from a missing target.
            if (option.startsWith("--reference"))
                arguments << "--target=" + target();
            const HostRun run = runHostWithFake(arguments, "echo", path("dump.txt"));
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_TRUE(run.err.contains("holds a TAB, CR or LF, which the worker cannot be given"))
                << run.err.toStdString();
            EXPECT_FALSE(QFile::exists(path("dump.txt"))) << "the worker was started";
        }
    }
}

TEST_F(RunOutcome, AWorkerKilledByASignalIsReportedByItsName)
{
    // The number becomes part of the fake worker's mode, "signal-9" for SIGKILL. The first cannot
    // be caught by a process and the second can; the host must tell both deaths by name and itself
    // end normally with 1.
    for (const int signal : {SIGKILL, SIGTERM}) {
        SCOPED_TRACE(signal);
        const HostRun run = runHostWithFake({"--target=" + target(), "--out=" + path("out.vcf"), "--quiet"},
                                            "signal-" + QString::number(signal));
        EXPECT_EQ(run.exitCode, 1);
        const QByteArray expected =
            signal == SIGKILL ? "imputeworker was killed by SIGKILL" : "imputeworker was killed by SIGTERM";
        EXPECT_TRUE(run.err.contains(expected)) << run.err.toStdString();
    }
}

// A local process that connects to the host's port and closes at once (a
// port scan, a health check), or sends a payload and closes, while the
// worker's output window is announced.
TEST_F(RunOutcome, AStrayLocalConnectionNeitherEndsNorFeedsTheRun)
{
    // The number of strays is what each mode must add to the summary's count of rejected
    // connections; 200 shows that the count does not stop at the first few.
    const struct
    {
        const char* mode;
        int strays;
    } cases[] = {{"knocked", 1}, {"fed", 1}, {"flooded", 200}};
    for (const auto& c : cases) {
        const char* mode = c.mode;
        SCOPED_TRACE(mode);
        const HostRun run = runHostWithFake({"--target=" + target(), "--out=" + path("out.vcf"), "--quiet",
                                             "--summary=" + path("summary.json")},
                                            mode);
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        const QJsonObject summary = readSummary(path("summary.json"));
        // The strays are counted, yet the four markers and the readable output below show that
        // nothing they sent was taken for the worker's data.
        EXPECT_EQ(summary.value("rejectedConnections").toInt(), c.strays);
        EXPECT_EQ(summary.value("markersWritten").toInt(), 4);
        VcfContent output;
        QString error;
        ASSERT_TRUE(readVcf(path("out.vcf"), &output, &error)) << error.toStdString();
        // Must hold before first() is called, which an empty list does not allow.
        ASSERT_EQ(output.rows.size(), 4);
        EXPECT_EQ(output.rows.first().pos, 100);
    }
}

TEST_F(RunOutcome, AFailedRunsSummaryCountsWhatHappenedAndNamesNoOutput)
{
    // With an old summary in place, the "failed" read below also proves that the run replaced it.
    writeFile(dir.path(), "summary.json", oldSummary);
    const HostRun run = runHostWithFake({"--target=" + target(), "--out=" + path("out.vcf"), "--quiet",
                                         "--summary=" + path("summary.json")},
                                        "truncated");
    ASSERT_EQ(run.exitCode, 1) << run.err.toStdString();
    const QJsonObject summary = readSummary(path("summary.json"));
    EXPECT_EQ(summary.value("status").toString(), QString("failed"));
    EXPECT_FALSE(summary.contains("output"));
    EXPECT_FALSE(QFile::exists(path("out.vcf")));
    // One of the two windows came back, but its markers do not count as written, since no output
    // file was kept.
    EXPECT_EQ(summary.value("markersWritten").toInt(), 0);
    EXPECT_EQ(summary.value("windows").toInt(), 2);
    EXPECT_EQ(summary.value("windowsReturned").toInt(), 1);
    // Every target record is accounted for: none reached an output.
    EXPECT_EQ(summary.value("targetRecords").toInt(), 4);
    EXPECT_EQ(summary.value("targetRecordsCarried").toInt(), 0);
    // The records must add up: 0 carried and 4 not carried make the 4 read, and the reason given
    // for the four is that the output was not written.
    const QJsonObject notCarried = summary.value("targetRecordsNotCarried").toObject();
    EXPECT_EQ(notCarried.value("total").toInt(), 4);
    EXPECT_EQ(notCarried.value("outputNotWritten").toInt(), 4);
}

TEST_F(RunOutcome, AnInterruptedRunCountsTheWindowItWasIn)
{
    QProcess host;
    startHanging(&host, "hang-in-window");
    // Sent once startHanging has seen the worker's process id, so the host is stopped with a
    // worker still running and not during its own start.
    kill(pid_t(host.processId()), SIGINT);
    ASSERT_TRUE(host.waitForFinished(10000));
    const QJsonObject summary = readSummary(path("summary.json"));
    EXPECT_EQ(summary.value("status").toString(), QString("interrupted"));
    // The window counts as soon as it is begun: 1 begun and 0 returned tell that the run stopped
    // inside it.
    EXPECT_EQ(summary.value("windows").toInt(), 1);
    EXPECT_EQ(summary.value("windowsReturned").toInt(), 0);
    EXPECT_EQ(summary.value("targetRecords").toInt(), 4);
    EXPECT_FALSE(summary.contains("output"));
}

// timeout(1) sends its signal to the host and then to the host's process
// group: the same signal twice, microseconds apart, is one interruption and
// gets its summary. Another signal ends the host at once; the old summary
// must not outlive the run then either.
TEST_F(RunOutcome, ASecondSignalLeavesNoSummaryOfAnEarlierRun)
{
    // The same signal twice must leave a summary of this run. Two different ones may leave no
    // summary at all, so for that pair the test asks only that the old text is gone.
    const struct
    {
        int first, second;
        bool summaryWritten;
    } cases[] = {{SIGTERM, SIGTERM, true}, {SIGINT, SIGTERM, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        // startHanging takes any "pid " in the dump as the sign that the worker is up; the
        // previous case's dump would end its wait at once.
        QFile::remove(path("dump.txt"));
        writeFile(dir.path(), "summary.json", oldSummary);
        QProcess host;
        startHanging(&host, "hang");
        kill(pid_t(host.processId()), c.first);
        // No pause lies between the two, so the second may arrive while the first is being handled
        // or before. Two equal signals that are both still pending reach the host as one.
        kill(pid_t(host.processId()), c.second);
        ASSERT_TRUE(host.waitForFinished(10000));
        // Qt reports a process that died of a signal as CrashExit. The host must end this way and
        // not with an exit code of its own, so that its parent can see the interruption.
        EXPECT_EQ(host.exitStatus(), QProcess::CrashExit);
        // Read as plain text first, because the file need not exist when the second signal
        // differs.
        const QByteArray text = readAll(path("summary.json"));
        EXPECT_FALSE(text.contains("an earlier run")) << text.toStdString();
        if (c.summaryWritten) {
            const QJsonObject summary = readSummary(path("summary.json"));
            EXPECT_EQ(summary.value("status").toString(), QString("interrupted"));
            // The shell's way of giving a death by signal as a number: 128 + 15 = 143 for SIGTERM.
            EXPECT_EQ(summary.value("exitStatus").toInt(), 128 + SIGTERM);
        }
        // Holds for both pairs: even a host ended at once by the second signal must leave no
        // temporary file beside the output.
        EXPECT_TRUE(filesIn(dir.path()).filter(".part").isEmpty()) << filesIn(dir.path()).join(' ').toStdString();
    }
}

// A full file system under the summary or the output: the run fails with a
// line naming the file, writes no output and leaves the old files whole.
TEST_F(RunOutcome, AFullFileSystemFailsTheRunAndKeepsTheOldFiles)
{
    // An empty directory for the small file system to be mounted on; outside the script's
    // namespace it stays empty.
    const QString full = path("full");
    QDir().mkpath(full);
    // Each case puts one of the two files on the full file system and the other in the ordinary
    // directory, so the failure can come from that one file alone.
    const struct
    {
        const char* name;
        QString summary;
        QString out;
        QString named;
    } cases[] = {
        {"summary", full + "/summary.json", path("out.vcf"), "cannot write the summary " + full + "/summary.json"},
        // The line names the output's temporary file beside it.
        {"output", path("summary.json"), full + "/out.vcf", full + "/.out.vcf."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Files in the ordinary directory are cleared, so that one found after the run was written
        // by this case.
        QFile::remove(path("out.vcf"));
        QFile::remove(path("summary.json"));
        // A private mount namespace holds a small file system, filled up after
        // the old files are written into it.
        const QString script =
            QString("mount -t tmpfs -o size=256k tmpfs '%1' || exit 97\n"
                    "printf '%s' '%2' > '%1/summary.json'\n"
                    "printf 'old output\\n' > '%1/out.vcf'\n"
                    "cat /dev/zero > '%1/filler' 2>/dev/null\n"
                    "FAKEWORKER_MODE=echo '%3' --target='%4' --out='%5' --summary='%6' --quiet "
                    "--worker='%7'\n"
                    "status=$?\n"
                    "cat '%1/summary.json' > '%8/old-summary'\n"
                    "cat '%1/out.vcf' > '%8/old-output'\n"
                    "exit $status\n")
                .arg(full, QString(oldSummary.trimmed()), IMPUTEHOST_PATH, target(), c.out, c.summary,
                     FAKEWORKER_PATH, dir.path());
        // unshare -r maps the user to root in a new user namespace and -m gives it private mounts,
        // so the test needs no real root. The mount is gone when the script ends, which is why the
        // script copies the old files out to the test's directory first. It keeps the host's exit
        // code in a variable because those copies would overwrite it.
        const HostRun run = runProgram("unshare", {"-rm", "sh", "-c", script});
        ASSERT_NE(run.exitCode, 97) << "no tmpfs could be mounted: " << run.err.toStdString();
        EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains("imputehost: error: cannot ") && run.err.contains(c.named.toLocal8Bit()))
            << run.err.toStdString();
        // The script writes the old summary without its line end, so both sides are compared
        // trimmed.
        EXPECT_EQ(readAll(path("old-summary")).trimmed(), oldSummary.trimmed());
        EXPECT_EQ(readAll(path("old-output")), QByteArray("old output\n"));
        // In the summary's case the output had room enough, and still must not appear: a run whose
        // summary cannot be written gives no output either.
        if (c.out == path("out.vcf")) {
            EXPECT_FALSE(QFile::exists(path("out.vcf"))) << "the output was committed";
        }
    }
}

} // namespace
