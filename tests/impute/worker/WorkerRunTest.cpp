// imputeworker end to end against the in-process test host: start-up order,
// per-window lines and payloads, window overlap, alignment to a reference
// panel, the end of the run and its failures.
#include "tests/support/HostPayloads.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestHost.h"

#include <QBuffer>
#include <QDataStream>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// What one worker run left behind. A status of -1 means that the worker crashed or was still
// running when the time limit passed; in the second case both lists stay empty too, so a test
// should check status before it trusts the rest.
struct WorkerResult {
    int status = -1;
    QList<QByteArray> lines;
    QList<QByteArray> payloads;
};

// Starts the worker on the host's port and serves it until it exits.
WorkerResult runWorker(TestHost& host, QStringList args, int expectedPayloads)
{
    // The list was passed by value, so adding the port here does not change the caller's
    // arguments. It comes last, after the panels and options of the test.
    args << QStringLiteral("--ipcport=%1").arg(host.port());
    QProcess process;
    // The worker's control lines travel on its standard error. They are handed on chunk by chunk
    // while the loop runs, because the host has to serve a worker that is still waiting for
    // answers; reading them only after the exit would leave both sides waiting.
    QObject::connect(&process, &QProcess::readyReadStandardError,
                     [&] { host.feedControl(process.readAllStandardError()); });
    QEventLoop loop;
    // qOverload names the signature with the exit status, which is needed where Qt declares more
    // than one finished signal.
    QObject::connect(&process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), &loop,
                     &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    // The loop is also the context object of the timer. When the worker ends early and the loop is
    // destroyed on return, the pending timer goes with it and cannot call quit on a dead object.
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    process.start(QStringLiteral(IMPUTEWORKER_PATH), args);
    loop.exec();
    WorkerResult run;
    // Still running after the loop normally means that the 60 seconds are over. The process is
    // killed and waited for before its QProcess leaves scope, and the untouched result with status
    // -1 makes the test fail rather than hang.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    // Lines written just before the exit may still sit in the buffer when finished ends the loop.
    // They must be fed in before controlLines() is read, or the last lines would be lost to the
    // tests that check how a run ends.
    host.feedControl(process.readAllStandardError());
    // Payloads do not come over standard error, so the end of the process does not prove that they
    // have all been taken in. Waiting for the expected number first keeps received() from being
    // read too early.
    host.waitForReceived(expectedPayloads);
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.lines = host.controlLines();
    run.payloads = host.received();
    return run;
}

// One output entry of a phased window as the host decodes it.
struct Entry {
    QVector<int> alleles;  // a1, a2 per sample
    QByteArray chrom;
    qint32 pos = 0;
    QByteArray id;
    QList<QByteArray> alleleNames;
    bool imputed = true;
};

// Decodes a phasing-only payload (no leading flags, no probabilities).
QList<Entry> decodePhased(const QByteArray& payload, int nSamples, QVector<int>* familyCounts = nullptr,
                          int nFamilyCounts = 0)
{
    QDataStream in(payload);
    // QDataStream reads big-endian unless told otherwise. Without this line a count of 3 would be
    // read as 50331648 and the loop below would run far past the data.
    in.setByteOrder(QDataStream::LittleEndian);
    qint32 n = 0;
    in >> n;
    QList<Entry> entries;
    for (int i = 0; i < n; ++i) {
        Entry e;
        // Alleles are interleaved by sample: sample s has its two at indexes 2s and 2s + 1, so two
        // samples give four integers. The payload carries no sample count, so a wrong nSamples
        // shifts every field that follows.
        for (int s = 0; s < 2 * nSamples; ++s) {
            qint32 a;
            in >> a;
            e.alleles.append(a);
        }
        qint32 count = 0;
        in >> e.chrom >> e.pos >> e.id >> count;
        for (int a = 0; a < count; ++a) {
            QByteArray name;
            in >> name;
            e.alleleNames.append(name);
        }
        in >> e.imputed;
        entries.append(e);
    }
    // Pedigree runs append one integer per sample after the last entry. The caller must pass a
    // list whenever nFamilyCounts is above zero; with the default of zero the null pointer is
    // never touched.
    for (int i = 0; i < nFamilyCounts; ++i) {
        qint32 c;
        in >> c;
        familyCounts->append(c);
    }
    // The two checks together pin the exact length: the status turns bad when a read runs past the
    // end, and atEnd() fails when bytes remain. Both are expectations, so the decoded entries are
    // still returned for the caller's own checks.
    EXPECT_EQ(in.status(), QDataStream::Ok);
    EXPECT_TRUE(in.atEnd()) << "bytes left after the payload";
    return entries;
}

// The payload a phasing-only window must carry for these host records.
QByteArray phasedPayload(const QList<StreamRecord>& records, const QVector<int>* familyCounts = nullptr)
{
    return hostBytes([&](QDataStream& out) {
        // Counts and alleles are cast to qint32 because QDataStream writes as many bytes as the
        // type has; a plain container size could take eight bytes where the layout has four.
        out << qint32(records.size());
        for (const StreamRecord& r : records) {
            for (int s = 0; s < r.allele1.size(); ++s)
                out << qint32(r.allele1.at(s)) << qint32(r.allele2.at(s));
            // A record without an ID is expected back under a made-up one of chromosome and
            // position, so chromosome 1 at 20 becomes "1:20", while "rs10" stays as it is.
            out << r.chrom << r.pos
                << (r.id.isEmpty() ? r.chrom + ':' + QByteArray::number(r.pos) : r.id)
                << qint32(r.alleles.size());
            for (const QByteArray& a : r.alleles)
                out << a;
            // This is the imputed flag, the last field of an entry. It is false for every record
            // because a phasing-only window holds nothing but markers of the target.
            out << false;
        }
        if (familyCounts)
            for (int c : *familyCounts)
                out << qint32(c);
    });
}

const QList<QByteArray> AC{"A", "C"};

// Builds a marker for two phased samples: the first carries a1 and a2, the second a2 twice. The
// defaults therefore give 0|1 and 1|1, which makes a swap of samples or of haplotypes visible in
// the payload.
StreamRecord rec(const QByteArray& chrom, qint32 pos, int a1 = 0, int a2 = 1,
                 const QList<QByteArray>& alleles = AC, const QByteArray& id = QByteArray())
{
    return hostRecord(chrom, pos, alleles, {{a1, a2, true}, {a2, a2, true}}, id);
}

// Picks the lines that are a key alone, such as WRITE_RECORDS, or a key followed by a tab, such as
// MARKERS_IN_WINDOW with its numbers. The tab keeps a key from matching a longer one that starts
// the same way. The order of the lines is kept, whatever the order of the keys.
QList<QByteArray> linesWithKey(const QList<QByteArray>& lines, const QList<QByteArray>& keys)
{
    QList<QByteArray> out;
    for (const QByteArray& line : lines)
        for (const QByteArray& key : keys)
            if (line == key || line.startsWith(key + '\t'))
                out.append(line);
    return out;
}

TEST(WorkerRun, PhasedTargetWithoutReferenceGoesOutAsItCame)
{
    TestHost host;
    const QList<StreamRecord> records{rec("1", 10, 0, 1, AC, "rs10"), rec("1", 20, 1, 0),
                                      rec("1", 30, 1, 1, {"G", "T", "TT"})};
    // The host's answers are scripted in the order in which the worker asks: samples, one batch of
    // records, then the end of the records. receive() stands where the worker sends its window.
    host.reply(samplesPayload({"s1", "s2"}));
    host.reply(recordsPayload(records));
    host.reply(noMoreRecords());
    host.receive();

    const WorkerResult run = runWorker(host, {"t.vcf", "--impute=false"}, 1);
    EXPECT_EQ(run.status, 0);
    // The whole conversation is compared, order included. READ_RECORDS comes twice because the
    // worker learns that the records have ended only by asking again. The numbers after
    // MARKERS_IN_WINDOW are the markers in the window and the target records left out, here 3 and
    // 0.
    const QList<QByteArray> expected{
        "STARTUP_COMPLETE",
        "READ_SAMPLES\tt.vcf",
        "DEBUG_OUTPUT\tReceived 2 samples",
        "READ_RECORDS\tt.vcf",
        "PROGRESS_OUTPUT\tLoading (marker window) data...",
        "START_ITERATION\t-1\t0\t0",
        "READ_RECORDS\tt.vcf",
        "MARKERS_IN_WINDOW\t3\t0",
        "PROGRESS_OUTPUT\tOutputting (marker window) data...",
        "START_ITERATION\t5\t0\t0",
        "DEBUG_OUTPUT\tInit window 3",
        "WRITE_RECORDS",
        "PROGRESS_OUTPUT\tFinishing marker window...",
        "START_ITERATION\t6\t0\t0",
    };
    EXPECT_EQ(run.lines, expected);
    ASSERT_EQ(run.payloads.size(), 1);
    EXPECT_EQ(run.payloads.at(0), phasedPayload(records));
}

TEST(WorkerRun, ReferencePanelIsReadAfterTheTargetAndAlignsTheTarget)
{
    TestHost host;
    // Target: 10 matches, 25 lies between reference markers, 30 is (A,T)
    // against the reference's (A,C,T), 40 fits both reference markers there
    // equally well.
    const QList<StreamRecord> target{rec("1", 10), rec("1", 25), rec("1", 30, 0, 1, {"A", "T"}),
                                     rec("1", 40, 0, 1, {"A", "T"})};
    const QList<StreamRecord> reference{
        hostRecord("1", 10, AC, {{0, 0, true}}), hostRecord("1", 20, AC, {{0, 0, true}}),
        hostRecord("1", 30, {"A", "C", "T"}, {{0, 0, true}}, "rs30"),
        hostRecord("1", 40, {"A", "C", "T"}, {{0, 0, true}}, "first"),
        hostRecord("1", 40, {"A", "C", "T"}, {{0, 0, true}}, "second")};
    host.reply(samplesPayload({"s1", "s2"}));
    host.reply(recordsPayload(target));
    host.reply(samplesPayload({"r1"}));
    host.reply(recordsPayload(reference));
    host.reply(noMoreRecords());  // reference
    host.reply(noMoreRecords());  // target
    host.receive();

    const WorkerResult run = runWorker(host, {"r.vcf", "t.vcf", "--impute=false"}, 1);
    EXPECT_EQ(run.status, 0);
    const QList<QByteArray> startup{"STARTUP_COMPLETE",       "READ_SAMPLES\tt.vcf",
                                    "DEBUG_OUTPUT\tReceived 2 samples", "READ_RECORDS\tt.vcf",
                                    "READ_SAMPLES\tr.vcf",    "DEBUG_OUTPUT\tReceived 1 samples",
                                    "READ_RECORDS\tr.vcf"};
    // Only the first seven lines are compared, which is enough to show that the target's samples
    // and first records are requested before anything of the reference.
    EXPECT_EQ(run.lines.mid(0, startup.size()), startup);
    // Positions 10, 30 and 40 find a reference marker and 25 does not, hence 3 and 1.
    EXPECT_EQ(linesWithKey(run.lines, {"MARKERS_IN_WINDOW"}),
              QList<QByteArray>{"MARKERS_IN_WINDOW\t3\t1"});

    // Alleles are renumbered to the reference's list. T is allele 1 in the target's (A,T) but
    // allele 2 in (A,C,T), so the pair 0,1 has to come back as 0,2, together with the reference's
    // ID and all three allele names.
    StreamRecord recoded = rec("1", 30, 0, 2, {"A", "C", "T"}, "rs30");
    // Of the two reference markers that fit equally well at 40, the later one is taken, so the ID
    // must be "second".
    StreamRecord at40 = rec("1", 40, 0, 2, {"A", "C", "T"}, "second");
    ASSERT_EQ(run.payloads.size(), 1);
    EXPECT_EQ(run.payloads.at(0), phasedPayload({rec("1", 10), recoded, at40}));
}

TEST(WorkerRun, OverlappingWindowsOutputEveryMarkerOnceInOrder)
{
    struct Case {
        const char* name;
        QStringList options;
        int windows;
        QList<QByteArray> markersInWindow;
    };
    // Each count covers the markers that a window outputs. With overlap 2 the six markers of
    // chromosome 1 split into 3 and 3, with overlap 0 into 4 and 2. Chromosomes 2 and 3 add 3 and
    // 1, so both cases add up to the ten input records in four windows.
    const Case cases[] = {
        {"overlap 2", {"--window=4", "--overlap=2"}, 4,
         {"MARKERS_IN_WINDOW\t3\t0", "MARKERS_IN_WINDOW\t3\t0", "MARKERS_IN_WINDOW\t3\t0",
          "MARKERS_IN_WINDOW\t1\t0"}},
        {"overlap 0", {"--window=4", "--overlap=0"}, 4,
         {"MARKERS_IN_WINDOW\t4\t0", "MARKERS_IN_WINDOW\t2\t0", "MARKERS_IN_WINDOW\t3\t0",
          "MARKERS_IN_WINDOW\t1\t0"}},
    };
    // Chromosome 1 needs two windows, 2 fits in one, 3 has one position.
    QList<StreamRecord> records;
    for (int pos = 1; pos <= 6; ++pos)
        records.append(rec("1", pos * 100, pos % 2, 1));
    for (int pos = 1; pos <= 3; ++pos)
        records.append(rec("2", pos * 100, 1, pos % 2));
    records.append(rec("3", 5, 1, 0));

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestHost host;
        host.reply(samplesPayload({"s1", "s2"}));
        host.reply(recordsPayload(records));
        // All ten records come in one batch, so the worker can send every window but the last
        // before it has to ask for more. The end of the records must therefore be scripted between
        // the last two payloads.
        for (int w = 0; w < c.windows - 1; ++w)
            host.receive();
        host.reply(noMoreRecords());
        host.receive();

        const WorkerResult run = runWorker(host, QStringList{"t.vcf", "--impute=false"} + c.options,
                                  c.windows);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(linesWithKey(run.lines, {"MARKERS_IN_WINDOW"}), c.markersInWindow);
        ASSERT_EQ(run.payloads.size(), c.windows);
        QList<QByteArray> output;
        for (const QByteArray& payload : run.payloads)
            for (const Entry& e : decodePhased(payload, 2))
                output.append(e.chrom + ":" + QByteArray::number(e.pos));
        // Comparing the full sequence of positions catches a marker that an overlap outputs twice,
        // one that falls between two windows, and windows sent out of order.
        QList<QByteArray> input;
        for (const StreamRecord& r : records)
            input.append(r.chrom + ":" + QByteArray::number(r.pos));
        EXPECT_EQ(output, input);
        // Lines of one window: loading, set-up, output, finishing.
        const QList<QByteArray> stages = linesWithKey(run.lines, {"START_ITERATION", "WRITE_RECORDS"});
        // Asserted, not just expected, because the loop below indexes four lines for each window
        // and would run off a shorter list.
        ASSERT_EQ(stages.size(), 4 * c.windows);
        for (int w = 0; w < c.windows; ++w) {
            EXPECT_EQ(stages.at(4 * w), "START_ITERATION\t-1\t0\t0");
            EXPECT_EQ(stages.at(4 * w + 1), "START_ITERATION\t5\t0\t0");
            EXPECT_EQ(stages.at(4 * w + 2), "WRITE_RECORDS");
            EXPECT_EQ(stages.at(4 * w + 3), "START_ITERATION\t6\t0\t0");
        }
    }
}

TEST(WorkerRun, PanelsWithChromosomesInDifferentOrdersMeetOnBoth)
{
    TestHost host;
    // The target has chromosome 1 first and the reference has 2 first. To align the reference's
    // first records the worker must read past the target's chromosome 1 and keep those records
    // until the reference gets there.
    const QList<StreamRecord> target{rec("1", 10), rec("1", 20), rec("2", 10, 1, 1),
                                     rec("2", 20, 1, 0)};
    const QList<StreamRecord> reference{
        hostRecord("2", 10, AC, {{0, 0, true}}), hostRecord("2", 20, AC, {{0, 0, true}}),
        hostRecord("1", 10, AC, {{0, 0, true}}), hostRecord("1", 20, AC, {{0, 0, true}})};
    host.reply(samplesPayload({"s1", "s2"}));
    host.reply(recordsPayload(target));
    host.reply(samplesPayload({"r1"}));
    host.reply(recordsPayload(reference));
    host.reply(noMoreRecords());  // target, while reference chromosome 2 is aligned
    host.receive();
    host.reply(noMoreRecords());  // reference
    host.receive();

    const WorkerResult run = runWorker(host, {"r.vcf", "t.vcf", "--impute=false"}, 2);
    EXPECT_EQ(run.status, 0);
    ASSERT_EQ(run.payloads.size(), 2);
    // Windows go out in the reference's order of chromosomes, so the target's third and fourth
    // records come back first.
    EXPECT_EQ(run.payloads.at(0), phasedPayload({target.at(2), target.at(3)}));
    EXPECT_EQ(run.payloads.at(1), phasedPayload({target.at(0), target.at(1)}));
}

TEST(WorkerRun, RemainingTargetRecordsAtTheEnd)
{
    struct Case {
        const char* name;
        QStringList options;
        bool extraWindow;
    };
    // The input is the same in all three cases; only the options decide whether the two leftover
    // target records cause one more, empty window to be written.
    const Case cases[] = {
        {"plain", {}, false},
        {"keeptargmismatches", {"--keeptargmismatches=true"}, true},
        {"usepedigree", {"--usepedigree=true"}, true},
    };
    // Target 30 and 2:5 lie beyond the reference's last marker.
    const QList<StreamRecord> target{rec("1", 10), rec("1", 20), rec("1", 30), rec("2", 5)};
    const QList<StreamRecord> reference{hostRecord("1", 10, AC, {{0, 0, true}}),
                                        hostRecord("1", 20, AC, {{0, 0, true}})};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool pedigree = c.options.contains("--usepedigree=true");
        TestHost host;
        // A pedigree run gets the samples together with their parents in one payload, in place of
        // the plain sample list. A question mark stands for an unknown parent, so no trio forms
        // here.
        host.reply(pedigree ? pedigreePayload({{"s1", "?", "?"}, {"s2", "?", "?"}})
                            : samplesPayload({"s1", "s2"}));
        host.reply(recordsPayload(target));
        host.reply(samplesPayload({"r1"}));
        host.reply(recordsPayload(reference));
        host.reply(noMoreRecords());  // reference
        host.receive();
        host.reply(noMoreRecords());  // target, while the writer drains it
        if (c.extraWindow)
            host.receive();

        const WorkerResult run = runWorker(host, QStringList{"r.vcf", "t.vcf", "--impute=false"} + c.options,
                                  c.extraWindow ? 2 : 1);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(linesWithKey(run.lines, {"MARKERS_IN_WINDOW"}),
                  (QList<QByteArray>{"MARKERS_IN_WINDOW\t2\t0", "MARKERS_IN_WINDOW\t0\t2"}));
        ASSERT_EQ(run.payloads.size(), c.extraWindow ? 2 : 1);
        // There is one Mendelian error count per sample, and both are zero without a trio. They
        // follow every payload of a pedigree run, the empty window's included.
        const QVector<int> counts{0, 0};
        EXPECT_EQ(run.payloads.at(0), phasedPayload({target.at(0), target.at(1)}, pedigree ? &counts : nullptr));
        if (c.extraWindow) {
            EXPECT_EQ(run.lines.at(run.lines.size() - 2), "DEBUG_OUTPUT\tInit window 0");
            EXPECT_EQ(run.lines.last(), "WRITE_RECORDS");
            // The extra window has no entries, so its payload is a zero marker count, followed by
            // the two counts in the pedigree case.
            EXPECT_EQ(run.payloads.at(1), phasedPayload({}, pedigree ? &counts : nullptr));
        } else {
            // Without a reason for another window the run ends right after reporting the
            // leftovers, with no WRITE_RECORDS behind it.
            EXPECT_EQ(run.lines.last(), "MARKERS_IN_WINDOW\t0\t2");
        }
    }
}

// The inconsistent trio at 15 finds no reference marker, so the window
// stays phased; its error still counts.
TEST(WorkerRun, MendelianErrorCountsGoOutWithTheirWindow)
{
    TestHost host;
    // Both parents are homozygous for allele 0 and the child is homozygous for the given allele. A
    // child of 0 fits them, while a child of 1 could have inherited neither allele.
    auto trio = [](qint32 pos, int child) {
        return hostRecord("1", pos, AC, {{0, 0, true}, {0, 0, true}, {child, child, true}});
    };
    host.reply(pedigreePayload({{"dad", "?", "?"}, {"mum", "?", "?"}, {"kid", "dad", "mum"}}));
    host.reply(recordsPayload({trio(10, 0), trio(15, 1), trio(20, 0)}));
    host.reply(samplesPayload({"r1"}));
    host.reply(recordsPayload({hostRecord("1", 10, AC, {{0, 0, true}}),
                               hostRecord("1", 20, AC, {{0, 0, true}})}));
    host.reply(noMoreRecords());  // reference
    host.reply(noMoreRecords());  // target
    host.receive();
    const WorkerResult run =
        runWorker(host, {"r.vcf", "t.vcf", "--impute=false", "--usepedigree=true"}, 1);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(linesWithKey(run.lines, {"MARKERS_IN_WINDOW"}),
              QList<QByteArray>{"MARKERS_IN_WINDOW\t2\t1"});
    ASSERT_EQ(run.payloads.size(), 1);
    // The error is charged to the child, the third sample, and not to the parents. Position 15
    // itself is missing from the expected records, which shows that counting does not depend on
    // the marker staying in the window.
    const QVector<int> counts{0, 0, 1};
    EXPECT_EQ(run.payloads.at(0), phasedPayload({trio(10, 0), trio(20, 0)}, &counts));
}

// Alleles the Mendelian check set missing make the window unphased: it is
// never passed off as phased with allele 0 in their place.
TEST(WorkerRun, MendelianMissingAllelesNeedPhasing)
{
    TestHost host;
    host.reply(pedigreePayload({{"dad", "?", "?"}, {"mum", "?", "?"}, {"kid", "dad", "mum"}}));
    // The same impossible trio as in the test before, but with no reference to drop its marker. It
    // stays in the window with alleles set missing, and that forces the phasing step.
    host.reply(recordsPayload(
        {hostRecord("1", 10, AC, {{0, 0, true}, {0, 0, true}, {1, 1, true}})}));
    host.reply(noMoreRecords());
    host.receive();
    const WorkerResult run = runWorker(host, {"t.vcf", "--impute=false", "--usepedigree=true"}, 1);
    EXPECT_EQ(run.status, 0);
    // This progress line appears only when a window goes through phasing, so it tells that path
    // apart from a window passed straight through. The payload is merely counted.
    EXPECT_TRUE(run.lines.contains("PROGRESS_OUTPUT\tPreparing for initialization..."));
    EXPECT_EQ(run.payloads.size(), 1);
}

TEST(WorkerRun, UnphasedTargetIsPhased)
{
    TestHost host;
    host.reply(samplesPayload({"s1"}));
    // The false marks the genotype as unphased. One heterozygous marker is enough, since a single
    // unphased genotype rules out passing the window on as it came.
    host.reply(recordsPayload({hostRecord("1", 10, AC, {{0, 1, false}})}));
    host.reply(noMoreRecords());
    host.receive();
    const WorkerResult run = runWorker(host, {"t.vcf", "--impute=false", "--nthreads=2"}, 1);
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.lines.contains("PROGRESS_OUTPUT\tPreparing for initialization..."));
    EXPECT_EQ(run.payloads.size(), 1);
}

TEST(WorkerRun, PhasedTargetIsImputedOnThePool)
{
    TestHost host;
    host.reply(samplesPayload({"s1", "s2"}));
    host.reply(recordsPayload({rec("1", 10)}));
    host.reply(samplesPayload({"r1"}));
    host.reply(recordsPayload({hostRecord("1", 10, AC, {{0, 0, true}})}));
    host.reply(noMoreRecords());
    host.reply(noMoreRecords());
    host.receive();
    // Imputation is on by default once there is a reference, so no --impute option is given here.
    const WorkerResult run = runWorker(host, {"r.vcf", "t.vcf"}, 1);
    EXPECT_EQ(run.status, 0);
    const QList<QByteArray> stages = linesWithKey(run.lines, {"START_ITERATION"});
    // Iteration 4 is the imputation stage and sits between loading and output. No phasing stage
    // may appear, because the target came in phased.
    EXPECT_EQ(stages, (QList<QByteArray>{"START_ITERATION\t-1\t0\t0", "START_ITERATION\t4\t0\t1",
                                         "START_ITERATION\t5\t0\t0", "START_ITERATION\t6\t0\t0"}));
    EXPECT_TRUE(run.lines.contains("PROGRESS_OUTPUT\tImputing for sample 2 of 2..."));
    EXPECT_EQ(run.payloads.size(), 1);
}

// The middle window of three holds no target marker: its reference markers
// still go out, imputed from the panel's allele frequencies.
TEST(WorkerRun, WindowWithoutTargetMarkersImputesFromReferenceFrequencies)
{
    TestHost host;
    host.reply(samplesPayload({"s1", "s2"}));
    host.reply(recordsPayload({rec("1", 100), rec("1", 600)}));
    host.reply(samplesPayload({"r1", "r2"}));
    QList<StreamRecord> reference;
    for (int pos : {100, 200, 500, 600})
        reference.append(hostRecord("1", pos, AC, {{0, 1, true}, {1, 0, true}}));
    // The loop above made 100, 200, 500 and 600; the inserts at indexes 2 and 3 put 300 and 400
    // between them, so the panel stays sorted by position. With a window of 2 and no overlap,
    // these two form the middle window.
    reference.insert(2, hostRecord("1", 300, AC, {{1, 1, true}, {1, 1, true}}));
    reference.insert(3, hostRecord("1", 400, AC, {{0, 0, true}, {0, 0, true}}));
    host.reply(recordsPayload(reference));
    host.receive();
    host.receive();
    host.reply(noMoreRecords());  // reference, as the last window takes its last record
    host.reply(noMoreRecords());  // target, as that window aligns its last record
    host.receive();
    const WorkerResult run = runWorker(host, {"r.vcf", "t.vcf", "--window=2", "--overlap=0"}, 3);
    EXPECT_EQ(run.status, 0);
    ASSERT_EQ(run.payloads.size(), 3);
    QList<qint32> positions;
    for (const QByteArray& payload : run.payloads)
        for (const Entry& e : decodePhased(payload, 2))
            positions.append(e.pos);
    EXPECT_EQ(positions, (QList<qint32>{100, 200, 300, 400, 500, 600}));
    const QList<Entry> middle = decodePhased(run.payloads.at(1), 2);
    ASSERT_EQ(middle.size(), 2);
    EXPECT_TRUE(middle[0].imputed && middle[1].imputed);
    // All four reference haplotypes carry allele 1 at 300 and allele 0 at 400. Frequencies of
    // exactly one and zero leave a single possible answer, so the alleles can be compared
    // outright.
    EXPECT_EQ(middle[0].alleles, (QVector<int>{1, 1, 1, 1}));
    EXPECT_EQ(middle[1].alleles, (QVector<int>{0, 0, 0, 0}));
}

TEST(WorkerRun, NoTargetMarkerMatchingTheReferenceIsAnError)
{
    TestHost host;
    host.reply(samplesPayload({"s1", "s2"}));
    // Each record fails in its own way: 15 has no reference marker at its position, and 20 has one
    // whose alleles A and C differ from G and T.
    host.reply(recordsPayload({rec("1", 15), rec("1", 20, 0, 1, {"G", "T"})}));
    host.reply(samplesPayload({"r1"}));
    host.reply(recordsPayload({hostRecord("1", 10, AC, {{0, 0, true}}),
                               hostRecord("1", 20, AC, {{0, 0, true}})}));
    host.reply(noMoreRecords());
    host.reply(noMoreRecords());
    // No payload is expected, so the helper does not wait for one. The run has to end with status
    // 1 and the error as its last line, before any window is written.
    const WorkerResult run = runWorker(host, {"r.vcf", "t.vcf", "--impute=false"}, 0);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.lines.last(), "ERROR\tNo target marker matches a marker of the reference panel");
    EXPECT_TRUE(linesWithKey(run.lines, {"WRITE_RECORDS"}).isEmpty());
}

// Without imputation such records could only enter windows.
TEST(WorkerRun, KeepTargetMismatchesWithoutImputationDropsRecordsWithoutAlleles)
{
    TestHost host;
    // The middle record has an empty allele list and -1 for each missing allele. It is expected to
    // vanish even with mismatches kept, leaving 10 and 20 in the window.
    const QList<StreamRecord> records{rec("1", 10), hostRecord("1", 15, {}, {{-1, -1, true}, {-1, -1, true}}),
                                      rec("1", 20)};
    host.reply(samplesPayload({"s1", "s2"}));
    host.reply(recordsPayload(records));
    host.reply(noMoreRecords());
    host.receive();
    const WorkerResult run = runWorker(host, {"t.vcf", "--impute=false", "--keeptargmismatches=true"}, 1);
    EXPECT_EQ(run.status, 0);
    ASSERT_EQ(run.payloads.size(), 1);
    EXPECT_EQ(run.payloads.at(0), phasedPayload({records.at(0), records.at(2)}));
}

}  // namespace
