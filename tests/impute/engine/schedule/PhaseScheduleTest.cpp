// The phasing schedule seen from the host: the stage lines of one window,
// the iteration counter across stages, the consensus-only path and the
// order of the pedigree passes.
#include "tests/support/HostPayloads.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestHost.h"

#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// The status stays -1 unless the worker ends by itself with a normal exit, so a timeout, a failed
// start or a crash cannot pass for exit code 0.
struct WorkerRunLines {
    int status = -1;
    QList<QByteArray> lines;
};

// Runs the worker process against the scripted host and returns its exit code with the control
// lines the host collected. The script must be set up before the call, because the worker is
// started here and connects to the host's port by itself.
WorkerRunLines runWorker(TestHost& host, QStringList args)
{
    args << QStringLiteral("--ipcport=%1").arg(host.port());
    QProcess process;
    // Standard error carries the control lines. They are handed over while the worker runs, since
    // the event loop below is what lets the host and the process make progress together.
    QObject::connect(&process, &QProcess::readyReadStandardError,
                     [&] { host.feedControl(process.readAllStandardError()); });
    QEventLoop loop;
    QObject::connect(&process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), &loop,
                     &QEventLoop::quit);
    // A process that fails to start never emits finished, so without this connection the loop
    // would run until the timeout.
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    process.start(QStringLiteral(IMPUTEWORKER_PATH), args);
    loop.exec();
    WorkerRunLines run;
    // Still running here means that the two minutes are over. The process is killed and waited
    // for, because a QProcess must not be destroyed while its child runs, and the default result
    // reports the failure.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    // Output that was still buffered when the loop ended is passed on before the lines are read,
    // or the last stage lines could be lost.
    host.feedControl(process.readAllStandardError());
    host.waitForReceived(1);
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.lines = host.controlLines();
    return run;
}

const QList<QByteArray> AC{"A", "C"};

// nMarkers unphased biallelic records for nSamples, genotypes from a fixed
// pattern (every sample heterozygous somewhere).
QList<StreamRecord> records(int nSamples, int nMarkers)
{
    QList<StreamRecord> out;
    for (int m = 0; m < nMarkers; ++m) {
        QList<SampleCall> calls;
        for (int s = 0; s < nSamples; ++s) {
            // Codes 0 and 1 give 0/0, code 2 gives 0/1 and code 3 gives 1/1. Sample 0 at marker 2
            // has 6 % 4 = 2 and is heterozygous; sample 1 at marker 1 has (7 + 3 + 1) % 4 = 3 and
            // is 1/1.
            const int code = (s * 7 + m * 3 + (s * m) % 5) % 4;
            calls.append({code == 3 ? 1 : 0, code >= 2 ? 1 : 0, false});
        }
        out.append(hostRecord("1", 100 * (m + 1), AC, calls));
    }
    return out;
}

// Keeps the lines that start with one of the prefixes, in their original order. A line is added
// once for each prefix it matches, so the prefixes of one call must not overlap.
QList<QByteArray> withKeys(const QList<QByteArray>& lines, const QList<QByteArray>& prefixes)
{
    QList<QByteArray> out;
    for (const QByteArray& line : lines)
        for (const QByteArray& prefix : prefixes)
            if (line.startsWith(prefix))
                out.append(line);
    return out;
}

// Queues one complete conversation: the sample names, all records in a single reply, the end of
// the records, and then one receive for what the worker sends back.
void scriptOneWindow(TestHost& host, const QList<QByteArray>& names, int nMarkers)
{
    host.reply(samplesPayload(names));
    host.reply(recordsPayload(records(names.size(), nMarkers)));
    host.reply(noMoreRecords());
    host.receive();
}

}  // namespace

TEST(PhaseSchedule, StageLinesCountIterationsAcrossStages)
{
    TestHost host;
    scriptOneWindow(host, {"a", "b", "c", "d", "e"}, 12);
    const WorkerRunLines run = runWorker(host, {"t.vcf", "--impute=false", "--nthreads=2", "--burninits=2",
                                     "--phase40its=1", "--niterations=2"});
    ASSERT_EQ(run.status, 0);
    // The fields after START_ITERATION are the stage, the iteration counted from 0 and the number
    // of iterations in that stage, while the progress texts count from 1. Stage 3 appears twice
    // because consensus runs both before the 4.1 iterations and after them.
    const QList<QByteArray> expected{
        "START_ITERATION\t-1\t0\t0",
        "PROGRESS_OUTPUT\tPreparing for initialization...",
        "START_ITERATION\t0\t0\t2",
        "PROGRESS_OUTPUT\tBurn-in iteration 1 of 2: Preparing directed acyclic graph...",
        "START_ITERATION\t0\t1\t2",
        "PROGRESS_OUTPUT\tBurn-in iteration 2 of 2: Preparing directed acyclic graph...",
        "START_ITERATION\t1\t0\t1",
        "PROGRESS_OUTPUT\tSecond burn-in (4.0) iteration 1 of 1: Preparing directed acyclic graph...",
        "PROGRESS_OUTPUT\tConsensus phasing...",
        "START_ITERATION\t3\t0\t0",
        "START_ITERATION\t2\t0\t2",
        "PROGRESS_OUTPUT\tPhasing (4.1) iteration 1 of 2: Consensus phasing...",
        "PROGRESS_OUTPUT\tPhasing (4.1) iteration 1 of 2: Preparing DAG and IBS data...",
        "START_ITERATION\t2\t1\t2",
        "PROGRESS_OUTPUT\tPhasing (4.1) iteration 2 of 2: Consensus phasing...",
        "PROGRESS_OUTPUT\tPhasing (4.1) iteration 2 of 2: Preparing DAG and IBS data...",
        "PROGRESS_OUTPUT\tFinal consensus phasing...",
        "START_ITERATION\t3\t0\t0",
        "PROGRESS_OUTPUT\tCorrecting genotypes...",
        "START_ITERATION\t5\t0\t0",
        "START_ITERATION\t6\t0\t0",
    };
    const QList<QByteArray> stages = withKeys(
        run.lines, {"START_ITERATION", "PROGRESS_OUTPUT\tPreparing", "PROGRESS_OUTPUT\tBurn-in",
                    "PROGRESS_OUTPUT\tSecond", "PROGRESS_OUTPUT\tPhasing", "PROGRESS_OUTPUT\tConsensus",
                    "PROGRESS_OUTPUT\tFinal", "PROGRESS_OUTPUT\tCorrecting"});
    QList<QByteArray> withoutSampleLines;
    // The lines for single samples would bury the stage order, so they are dropped here and
    // counted separately below.
    for (const QByteArray& line : stages)
        if (!line.contains(": sample "))
            withoutSampleLines.append(line);
    EXPECT_EQ(withoutSampleLines, expected);

    // Every pass reports each of its five samples once, in order.
    const QList<QByteArray> initLines = withKeys(run.lines, {"PROGRESS_OUTPUT\tInitializing"});
    ASSERT_EQ(initLines.size(), 5);
    EXPECT_EQ(initLines.first(), "PROGRESS_OUTPUT\tInitializing: sample 1 of 5...");
    EXPECT_EQ(initLines.last(), "PROGRESS_OUTPUT\tInitializing: sample 5 of 5...");
    EXPECT_EQ(withKeys(run.lines, {"PROGRESS_OUTPUT\tPhasing (4.1) iteration 2 of 2: sample"}).size(), 5);
}

TEST(PhaseSchedule, WithoutRecombinationIterationsOneConsensusAndNoCorrection)
{
    TestHost host;
    scriptOneWindow(host, {"a", "b", "c"}, 8);
    // With no burn-in and no 4.1 iterations, stages 0 and 2 must not appear at all, and stage 3
    // appears once instead of twice.
    const WorkerRunLines run = runWorker(host, {"t.vcf", "--impute=false", "--nthreads=1", "--burninits=0",
                                     "--phase40its=1", "--niterations=0"});
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(withKeys(run.lines, {"START_ITERATION"}),
              (QList<QByteArray>{"START_ITERATION\t-1\t0\t0", "START_ITERATION\t1\t0\t1",
                                 "START_ITERATION\t3\t0\t0", "START_ITERATION\t5\t0\t0",
                                 "START_ITERATION\t6\t0\t0"}));
    // One line for preparing the iteration and one for each of the three samples. The text says
    // "Phasing (4.0)" here, not "Second burn-in (4.0)", as no 4.1 iterations follow.
    EXPECT_EQ(withKeys(run.lines, {"PROGRESS_OUTPUT\tPhasing (4.0)"}).size(), 4);
    EXPECT_TRUE(withKeys(run.lines, {"PROGRESS_OUTPUT\tCorrecting"}).isEmpty());
    EXPECT_EQ(withKeys(run.lines, {"PROGRESS_OUTPUT\tConsensus phasing..."}).size(), 1);
}

TEST(PhaseSchedule, PedigreePassesRunSinglesDuosTriosInOrderSkippingEmptyKinds)
{
    struct Case {
        QList<PedigreeEntry> pedigree;
        QList<QByteArray> expected;  // first progress line of each initialisation pass
    };
    // Each case lacks one kind of family or more, and a question mark stands for an unknown
    // parent. In the first, f, m and c form a trio and only u is single; the single pass still
    // comes first although u is listed last. In the third, p belongs to the duo with k, so just a
    // and b count as singles.
    const QList<Case> cases{
        {{{"f", "?", "?"}, {"m", "?", "?"}, {"c", "f", "m"}, {"u", "?", "?"}},
         {"PROGRESS_OUTPUT\tInitializing Singles: single 1 of 1...",
          "PROGRESS_OUTPUT\tInitializing Trios: trio 1 of 1..."}},
        {{{"p", "?", "?"}, {"k", "?", "p"}, {"f", "?", "?"}, {"m", "?", "?"}, {"c", "f", "m"}},
         {"PROGRESS_OUTPUT\tInitializing Duos: duo 1 of 1...",
          "PROGRESS_OUTPUT\tInitializing Trios: trio 1 of 1..."}},
        {{{"a", "?", "?"}, {"b", "?", "?"}, {"p", "?", "?"}, {"k", "p", "?"}},
         {"PROGRESS_OUTPUT\tInitializing Singles: single 1 of 2...",
          "PROGRESS_OUTPUT\tInitializing Duos: duo 1 of 1..."}},
    };
    for (const Case& c : cases) {
        TestHost host;
        host.reply(pedigreePayload(c.pedigree));
        host.reply(recordsPayload(records(c.pedigree.size(), 10)));
        host.reply(noMoreRecords());
        host.receive();
        const WorkerRunLines run = runWorker(host, {"t.vcf", "--impute=false", "--usepedigree=true",
                                         "--nthreads=2", "--burninits=1", "--phase40its=1",
                                         "--niterations=1"});
        ASSERT_EQ(run.status, 0) << run.lines.join('\n').toStdString();
        QList<QByteArray> firsts;
        // The first line of a pass is enough to show that it ran and how many units it had; later
        // lines such as "single 2 of 2" are left out.
        for (const QByteArray& line : withKeys(run.lines, {"PROGRESS_OUTPUT\tInitializing"}))
            if (line.contains(" 1 of "))
                firsts.append(line);
        EXPECT_EQ(firsts, c.expected);
    }
}
