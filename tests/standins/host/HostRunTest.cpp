/*
 * Runs the host program against a fake worker and checks what a caller can see: exit status,
 * stderr, output panel, JSON summary and the files left behind. A test writes small VCF inputs
 * into a temporary directory, starts the host with a mode string that tells the fake how to
 * behave, then reads the results back with the shared helpers. Where the fake is given a dump
 * path, it records there what reached it, so the dump also shows whether the worker was started at
 * all. The interruption test drives the process by hand instead, because it needs the host's
 * process id while the run is still going.
 */
#include "tests/standins/host/HostTestSupport.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// Stops after FORMAT with neither tab nor newline, because vcf() adds the sample names to that
// same line. Both contigs are declared since BCF stores a chromosome as an index into the header's
// contig list, so a record on an undeclared one could not be written as out.bcf.
const QByteArray header =
    "##fileformat=VCFv4.2\n"
    "##contig=<ID=20,length=1000>\n"
    "##contig=<ID=21,length=1000>\n"
    "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
    "##FORMAT=<ID=GQ,Number=1,Type=Integer,Description=\"Genotype quality\">\n"
    "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT";

// The sample names must be separated by tabs, and each body row needs one genotype column per name
// and a closing newline. For "S1\tS2" the column line ends in FORMAT, S1, S2 and the body starts
// on the next line.
QByteArray vcf(const QByteArray& samples, const QByteArray& body)
{
    return header + "\t" + samples + "\n" + body;
}

// Needs three sample names. The four records cover a missing ID, a second alternate allele (0|2),
// a call with both alleles missing and a change of chromosome. Every call uses the phased
// separator, which lets the round trip expect phased output throughout. Tests that use this body
// count on four records, so adding a row means changing their numbers too.
const QByteArray phasedBody =
    "20\t100\trs1\tA\tG\t.\t.\t.\tGT\t0|1\t1|1\t0|0\n"
    "20\t200\t.\tC\tT,G\t.\t.\t.\tGT\t0|2\t1|0\t.|.\n"
    "20\t300\trs3\tG\tA\t.\t.\t.\tGT\t1|0\t0|1\t0|1\n"
    "21\t50\trs4\tT\tC\t.\t.\t.\tGT\t0|0\t0|1\t1|1\n";

// A missing or malformed file gives an empty object and not a failure of its own. The status then
// reads as an empty string and numbers read as 0.
QJsonObject readSummary(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QJsonDocument::fromJson(file.readAll()).object();
}

// GoogleTest builds a new fixture object for each test, so tests never share files, and the
// directory is removed when the object is destroyed. Runs inside one test do share it, which is
// why several loops below rewrite or remove files between passes.
class FakeWorkerHost : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    // Only joins the name to the directory; nothing is created, so a path can be handed out for a
    // file that should not exist yet.
    QString path(const QString& name) const { return dir.filePath(name); }
};

// The expected values come from reading the input with the same reader as the output, so the
// comparison is between parsed records and not between bytes. That makes one set of checks fit
// plain, compressed and binary output.
TEST_F(FakeWorkerHost, PhasedTargetRoundTripsInEveryOutputFormat)
{
    const QString target = writeFile(dir.path(), "target.vcf", vcf("S1\tS2\tS3", phasedBody));
    VcfContent input;
    QString error;
    ASSERT_TRUE(readVcf(target, &input, &error)) << error.toStdString();
    // The suffix of the output name is what selects the format; no option names it.
    for (const QString name : {"out.vcf", "out.vcf.gz", "out.bcf"}) {
        SCOPED_TRACE(name.toStdString());
        const HostRun run = runHostWithFake({"--target=" + target, "--out=" + path(name), "--quiet"},
                                            "echo", path("dump.txt"));
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        // --quiet leaves the report at the end, and nothing else.
        for (const QByteArray& line : run.err.trimmed().split('\n'))
            EXPECT_TRUE(line.startsWith("imputehost: ") && !line.contains("warning")) << line.toStdString();
        VcfContent output;
        ASSERT_TRUE(readVcf(path(name), &output, &error)) << error.toStdString();
        EXPECT_EQ(output.samples, input.samples);
        // Must be an ASSERT: the loop indexes the output by the input's row numbers, and at() may
        // not be called past the end.
        ASSERT_EQ(output.rows.size(), input.rows.size());
        for (int r = 0; r < input.rows.size(); ++r) {
            const VcfRow& in = input.rows.at(r);
            const VcfRow& out = output.rows.at(r);
            EXPECT_EQ(out.chrom, in.chrom);
            EXPECT_EQ(out.pos, in.pos);
            EXPECT_EQ(out.id, in.id);
            EXPECT_EQ(out.alleles, in.alleles);
            EXPECT_EQ(out.allele1, in.allele1);
            EXPECT_EQ(out.allele2, in.allele2);
            // Three samples, all phased. This includes the .|. call at 20:200, whose separator has
            // to survive although it has no alleles.
            EXPECT_EQ(out.phased, QVector<bool>(3, true));
            EXPECT_FALSE(out.imputed);
        }
        QFile dump(path("dump.txt"));
        ASSERT_TRUE(dump.open(QIODevice::ReadOnly));
        // The three passes share one dump path, so exact equality also requires that the dump
        // holds a single run and has not grown from pass to pass.
        EXPECT_EQ(dump.readAll(), QByteArray("samples S1 S2 S3\nrecords 4 0\n"));
    }
    // Only the inputs, the dump and the three outputs: no temporary file is left.
    EXPECT_EQ(filesIn(dir.path()).size(), 5) << filesIn(dir.path()).join(' ').toStdString();
}

// Entries are written as they arrive, but only for the next window in order:
// a later window that arrives whole while the first is half sent waits.
TEST_F(FakeWorkerHost, WindowsArrivingOverlappedAreWrittenInOrder)
{
    QByteArray body;
    // Ten records, 100 to 1000. The last allele of S2 alternates with the position: 100 gives 1,
    // 200 gives 0, 300 gives 1. Neighbouring records therefore differ in their genotypes, and a
    // row paired with the wrong position shows up in allele2.
    for (int pos = 100; pos <= 1000; pos += 100)
        body += "20\t" + QByteArray::number(pos) + "\t.\tA\tG\t.\t.\t.\tGT\t0|1\t1|" + QByteArray::number(pos / 100 % 2)
            + "\t0|0\n";
    const QString target = writeFile(dir.path(), "target.vcf", vcf("S1\tS2\tS3", body));
    VcfContent input;
    QString error;
    ASSERT_TRUE(readVcf(target, &input, &error)) << error.toStdString();
    const HostRun run = runHostWithFake({"--target=" + target, "--out=" + path("out.vcf"), "--quiet",
                                         "--summary=" + path("summary.json")},
                                        "overlapping");
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    VcfContent output;
    ASSERT_TRUE(readVcf(path("out.vcf"), &output, &error)) << error.toStdString();
    ASSERT_EQ(output.rows.size(), input.rows.size());
    for (int r = 0; r < input.rows.size(); ++r) {
        EXPECT_EQ(output.rows.at(r).pos, input.rows.at(r).pos);
        EXPECT_EQ(output.rows.at(r).allele2, input.rows.at(r).allele2);
    }
    // With a single window the order checks above would hold trivially, so the run has to have
    // used two.
    EXPECT_EQ(readSummary(path("summary.json")).value("windows").toInt(), 2);
}

// The two panels are laid out so that the output mixes three kinds of record: 100 and 300 are in
// both, 120 is only in the target and 200 is only in the reference. The merged output must hold
// all four in order of position.
TEST_F(FakeWorkerHost, ImputedOutputCarriesProbabilitiesFlagsAndTargetOnlyRecords)
{
    const QString target = writeFile(dir.path(), "target.vcf", vcf("T1\tT2",
        "20\t100\trs1\tA\tG\t.\t.\t.\tGT\t0/1\t1/1\n"
        "20\t120\trs12\tC\tA\t.\t.\t.\tGT\t0/1\t./.\n"
        "20\t300\trs3\tG\tA\t.\t.\t.\tGT\t1/1\t0/1\n"));
    const QString reference = writeFile(dir.path(), "ref.vcf.gz", QByteArray());
    QFile::remove(reference);
    const QString referenceText = writeFile(dir.path(), "ref.vcf", vcf("R1\tR2\tR3",
        "20\t100\trs1\tA\tG\t.\t.\t.\tGT\t0|1\t1|1\t0|0\n"
        "20\t200\trs2\tT\tC\t.\t.\t.\tGT\t1|1\t0|1\t0|0\n"
        "20\t300\trs3\tG\tA\t.\t.\t.\tGT\t1|0\t0|1\t1|1\n"));
    // The mixed case of keepTargMismatches and the value TRUE are deliberate: another test passes
    // the same option in lower case, and both spellings must work.
    const HostRun run = runHostWithFake({"--target=" + target, "--reference=" + referenceText,
                                         "--out=" + path("out.vcf.gz"), "--gprobs=true",
                                         "--keepTargMismatches=TRUE", "--quiet"},
                                        "echo");
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    VcfContent output;
    QString error;
    ASSERT_TRUE(readVcf(path("out.vcf.gz"), &output, &error)) << error.toStdString();
    // Fields used in records have to be declared in the header, so the declarations are checked
    // apart from the values.
    for (const char* field : {"INFO/IMP", "INFO/AR2", "INFO/DR2", "FORMAT/GT", "FORMAT/CGP"})
        EXPECT_TRUE(output.declared.contains(field)) << field;
    // Must be an ASSERT, since the rows are indexed directly from here on.
    ASSERT_EQ(output.rows.size(), 4);
    const QList<int> positions = {output.rows[0].pos, output.rows[1].pos, output.rows[2].pos, output.rows[3].pos};
    EXPECT_EQ(positions, QList<int>({100, 120, 200, 300}));

    // 20:100 is in both panels. The target gave T1 as 0/1, unphased, but the output carries the
    // worker's phased result and also statistics.
    const VcfRow& typed = output.rows[0];
    EXPECT_FALSE(typed.imputed);
    EXPECT_EQ(typed.allele1, QVector<int>({0, 1}));
    EXPECT_EQ(typed.allele2, QVector<int>({1, 1}));
    EXPECT_EQ(typed.phased, QVector<bool>({true, true}));
    ASSERT_TRUE(typed.hasStats);
    // 0.5, 0.25 and 0.75 have exact binary forms, so the probabilities below can be compared with
    // plain equality even after a trip through text.
    EXPECT_FLOAT_EQ(typed.r2, 0.5f);
    EXPECT_FLOAT_EQ(typed.dr2, 0.25f);
    EXPECT_EQ(typed.calledProbability, QVector<float>({0.75f, 0.75f}));

    // A target-only record keeps its genotypes as read, unphased and missing included.
    const VcfRow& targetOnly = output.rows[1];
    EXPECT_EQ(targetOnly.id, QByteArray("rs12"));
    // The reader gives a missing allele as -1, so T2's ./. appears as -1 in both allele lists.
    EXPECT_EQ(targetOnly.allele1, QVector<int>({0, -1}));
    EXPECT_EQ(targetOnly.allele2, QVector<int>({1, -1}));
    EXPECT_EQ(targetOnly.phased, QVector<bool>({false, false}));
    EXPECT_FALSE(targetOnly.imputed);
    EXPECT_FALSE(targetOnly.hasStats);

    // Only 20:200, which the target lacks, is flagged as imputed. 20:300 follows it in the
    // reference but was typed in the target, so it must not carry the flag.
    EXPECT_TRUE(output.rows[2].imputed);
    EXPECT_EQ(output.rows[2].alleles, QList<QByteArray>({"T", "C"}));
    EXPECT_FALSE(output.rows[3].imputed);
}

TEST_F(FakeWorkerHost, PedigreeIsServedPerTargetSampleInTargetOrder)
{
    const QString target = writeFile(dir.path(), "target.vcf", vcf("S1\tS2\tS3", phasedBody));
    // The file lists S3 before S1, gives S1 no parents (0) and leaves S2 out. The dump below must
    // still have one triple per target sample, in target order, with ? for an unknown parent: S3
    // gets S1 and S2, the other two get ? twice.
    const QString fam = writeFile(dir.path(), "family.fam", "F1 S3 S1 S2 1 -9\nF1 S1 0 0 1 -9\n");
    const HostRun run = runHostWithFake({"--target=" + target, "--pedigree=" + fam, "--out=" + path("out.vcf"),
                                         "--summary=" + path("summary.json"), "--quiet"},
                                        "echo", path("dump.txt"));
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    QFile dump(path("dump.txt"));
    ASSERT_TRUE(dump.open(QIODevice::ReadOnly));
    EXPECT_EQ(dump.readAll(), QByteArray("triple S1 ? ?\ntriple S2 ? ?\ntriple S3 S1 S2\nrecords 4 0\n"));
    // The fake reports sample index s as its count in each of its two windows.
    const QJsonObject summary = readSummary(path("summary.json"));
    EXPECT_EQ(summary.value("status").toString(), QString("ok"));
    // Over two windows S1 collects 0+0, S2 1+1 and S3 2+2, hence 0, 2, 4. The total in the next
    // check is their sum, 6.
    EXPECT_EQ(summary.value("mendelErrorsPerSample").toArray(), QJsonArray({0, 2, 4}));
    EXPECT_EQ(summary.value("mendelErrors").toInt(), 6);
    EXPECT_EQ(summary.value("markersWritten").toInt(), 4);
    EXPECT_EQ(summary.value("windows").toInt(), 2);
}

TEST_F(FakeWorkerHost, FailedRunKeepsTheOldOutputAndLeavesNoTemporaryFile)
{
    const QString target = writeFile(dir.path(), "target.vcf", vcf("S1\tS2\tS3", phasedBody));
    // The modes fail in different ways: an error the worker reports itself, an exit without a
    // report, output cut off inside the second window, an exit before the target was read, and a
    // request for a panel the host does not serve. The host has to name the cause in each case and
    // not just say that the worker failed.
    const struct
    {
        const char* mode;
        const char* message;
    } cases[] = {
        {"error", "imputehost: error: imputeworker: something went wrong at 20:100"},
        {"die", "imputeworker ended with status 3 without reporting an error"},
        {"truncated", "output window 2: output entry 1 of 2 is truncated or malformed (imputeworker ended with status 1)"},
        {"silent-exit", "imputeworker ended before it had read the whole target panel"},
        {"unknown-path", "imputeworker asked for an unknown panel: /no/such/panel.vcf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        // Rewritten on every pass, so that the content check below speaks for this mode alone.
        const QString out = writeFile(dir.path(), "out.vcf", "old content");
        const HostRun run = runHostWithFake({"--target=" + target, "--out=" + out, "--quiet",
                                             "--summary=" + path("summary.json")},
                                            c.mode);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.contains(c.message)) << run.err.toStdString();
        QFile file(out);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), QByteArray("old content"));
        // An exact list shows two things: no temporary file is left, and the summary is written
        // even though the run failed.
        EXPECT_EQ(filesIn(dir.path()), QStringList({"out.vcf", "summary.json", "target.vcf"}));
        const QJsonObject summary = readSummary(path("summary.json"));
        EXPECT_EQ(summary.value("status").toString(), QString("failed"));
        EXPECT_EQ(summary.value("exitStatus").toInt(), 1);
    }
}

TEST_F(FakeWorkerHost, InterruptedRunStopsTheWorkerLeavesNoTemporaryFileAndSaysSoInItsSummary)
{
    // The worker is told to hang, so that the signal reaches the host in the middle of a run.
    const QString target = writeFile(dir.path(), "target.vcf", vcf("S1\tS2\tS3", phasedBody));
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        // The pid of the previous pass must be gone first, or the wait below would end at once and
        // take the pid of a worker that no longer exists.
        QFile::remove(path("dump.txt"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("FAKEWORKER_MODE", "hang");
        environment.insert("FAKEWORKER_DUMP", path("dump.txt"));
        QProcess host;
        host.setProcessEnvironment(environment);
        // The fake's mode and dump path travel in the environment, which the worker inherits
        // through the host; the command line holds only the host's own options.
        host.start(IMPUTEHOST_PATH, {"--target=" + target, "--out=" + path("out.vcf"), "--quiet",
                                     "--summary=" + path("summary.json"), "--worker=" FAKEWORKER_PATH});
        ASSERT_TRUE(host.waitForStarted(10000));
        QByteArray dump;
        // Waits for at most 200 times 50 ms, 10 seconds. The pid in the dump is the sign that the
        // worker is up, so the signal is not sent too early.
        for (int i = 0; i < 200 && !dump.contains("pid "); ++i) {
            QThread::msleep(50);
            dump = readAll(path("dump.txt"));
        }
        ASSERT_TRUE(dump.contains("pid ")) << dump.toStdString();
        // Skips the four characters of "pid " and converts the rest as a whole, so the pid has to
        // be the last thing in the dump: trailing text would make the conversion return 0.
        const pid_t worker = pid_t(dump.mid(dump.indexOf("pid ") + 4).trimmed().toLongLong());
        // Proves that a temporary output exists at this moment. Without it, the later check that
        // none is left would show nothing about the clean-up.
        EXPECT_EQ(filesIn(dir.path()).filter(".part").size(), 1);
        // Only the host is signalled. That the worker ends too, as checked further down, has to
        // follow from the host's end.
        kill(pid_t(host.processId()), signal);
        ASSERT_TRUE(host.waitForFinished(10000));
        // Ended by the signal, as a caller expects, after its clean-up.
        EXPECT_EQ(host.exitStatus(), QProcess::CrashExit);
        EXPECT_EQ(filesIn(dir.path()), QStringList({"dump.txt", "summary.json", "target.vcf"}));
        const QJsonObject summary = readSummary(path("summary.json"));
        EXPECT_EQ(summary.value("status").toString(), QString("interrupted"));
        // Follows the shell's convention for a process ended by a signal: 143 for SIGTERM (15) and
        // 130 for SIGINT (2).
        EXPECT_EQ(summary.value("exitStatus").toInt(), 128 + signal);
        EXPECT_TRUE(summary.value("error").toString().startsWith("interrupted by SIG"))
            << summary.value("error").toString().toStdString();
        bool gone = false;
        // Signal 0 sends nothing and only asks whether the process exists. The worker is not a
        // child of this test and cannot be waited for, so it is polled for up to 5 seconds.
        for (int i = 0; i < 100 && !gone; ++i) {
            gone = kill(worker, 0) != 0;
            if (!gone)
                QThread::msleep(50);
        }
        EXPECT_TRUE(gone) << "the worker still runs";
        // The next pass must find no summary from this one, or it could read the old file and
        // pass.
        QFile::remove(path("summary.json"));
    }
}

// Checks that bad input is refused with the file's or record's position and the reason, and that
// no output appears.
TEST_F(FakeWorkerHost, InputTheProtocolCannotCarryIsNamedWithItsPosition)
{
    // Put before the bad record in the target cases that need one, so that the position reported
    // has to be that of the second record. It also supplies the 100 that the unsorted case falls
    // below.
    const QByteArray fine = "20\t100\trs1\tA\tG\t.\t.\t.\tGT\t0|1\t1|1\n";
    const struct
    {
        const char* name;
        QByteArray target;
        QByteArray reference;
        QByteArray pedigree;
        const char* message;
    } cases[] = {
        {"symbolic", fine + "20\t300\t.\tA\t<DEL>\t.\t.\t.\tGT\t0|1\t0|0\n", {}, {},
         "record 20:300: symbolic allele <DEL> cannot be carried"},
        {"haploid", fine + "20\t300\t.\tA\tG\t.\t.\t.\tGT\t0|1\t1\n", {}, {},
         "record 20:300: sample S2 has a haploid call"},
        {"polyploid", fine + "20\t300\t.\tA\tG\t.\t.\t.\tGT\t0|1|1\t1|0|0\n", {}, {},
         "record 20:300: sample S1 has a polyploid call"},
        {"unsorted", fine + "20\t50\t.\tA\tG\t.\t.\t.\tGT\t0|1\t1|0\n", {}, {},
         "record 20:50: its position is below 100, the position of the record before"},
        {"regrouped", fine + "21\t5\t.\tA\tG\t.\t.\t.\tGT\t0|1\t1|0\n20\t500\t.\tA\tG\t.\t.\t.\tGT\t0|1\t1|0\n",
         {}, {}, "record 20:500: chromosome 20 appears again"},
        {"no GT", "20\t300\t.\tA\tG\t.\t.\t.\tGQ\t9\t9\n", {}, {}, "record 20:300: no GT field"},
        {"unphased reference", fine, fine + "20\t300\t.\tA\tG\t.\t.\t.\tGT\t0/1\t0|0\n", {},
         "ref.vcf: record 20:300: sample S1 is unphased"},
        {"incomplete reference", fine, fine + "20\t300\t.\tA\tG\t.\t.\t.\tGT\t.|1\t0|0\n", {},
         "ref.vcf: record 20:300: sample S1 has a missing allele"},
        {"pedigree father as mother", fine, {}, "F S1 S2 S2 0 0\n",
         "family.fam: line 1: individual S1 has S2 as both father and mother"},
        {"pedigree too short", fine, {}, "F S1\n", "family.fam: line 1: expected family, individual"},
        {"pedigree cycle", fine, {}, "F S1 S2 0 0 0\nF S2 S1 0 0 0\n",
         "family.fam: line 1: individual S1 is their own ancestor (S1 -> S2 -> S1"},
        {"pedigree cycle through a mother", fine, {}, "F S3 0 0 0 0\nF S1 S3 S2 0 0\nF S2 0 S4 0 0\nF S4 S1 0 0 0\n",
         "family.fam: line 2: individual S1 is their own ancestor (S1 -> S2 -> S4 -> S1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList args = {"--target=" + writeFile(dir.path(), "target.vcf", vcf("S1\tS2", c.target)),
                            "--out=" + path("out.vcf"), "--quiet"};
        if (!c.reference.isEmpty())
            args << "--reference=" + writeFile(dir.path(), "ref.vcf", vcf("S1\tS2", c.reference));
        if (!c.pedigree.isEmpty())
            args << "--pedigree=" + writeFile(dir.path(), "family.fam", c.pedigree);
        const HostRun run = runHostWithFake(args, "echo");
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.contains(c.message)) << run.err.toStdString();
        EXPECT_FALSE(QFile::exists(path("out.vcf")));
        // Inputs of earlier cases stay in the directory, so the list of files is not fixed here
        // and only the temporary suffix is looked for.
        for (const QString& file : filesIn(dir.path()))
            EXPECT_FALSE(file.endsWith(".part")) << file.toStdString();
    }
}

TEST_F(FakeWorkerHost, CommandLineMistakesAreRefusedBeforeTheWorkerStarts)
{
    const QString target = writeFile(dir.path(), "target.vcf", vcf("S1\tS2\tS3", phasedBody));
    // The cases stand for separate checks: clashing paths, an unknown suffix, a missing input, a
    // missing or unmet requirement, a bad value, an option reserved for the host and an unknown
    // one.
    const struct
    {
        QStringList args;
        const char* message;
    } cases[] = {
        {{"--target=" + target, "--out=" + target}, "would overwrite an input"},
        {{"--target=" + target, "--out=" + path("out.txt")}, "the name must end in .vcf, .vcf.gz or .bcf"},
        {{"--target=" + path("missing.vcf"), "--out=" + path("out.vcf")}, "cannot open"},
        {{"--target=" + target}, "no output file"},
        {{"--target=" + target, "--out=" + path("o.vcf"), "--impute=true"}, "needs a reference panel"},
        {{"--target=" + target, "--out=" + path("o.vcf"), "--gprobs=maybe"}, "--gprobs must be true or false"},
        {{"--target=" + target, "--out=" + path("o.vcf"), "--ipcport=5"}, "--ipcport is chosen by imputehost"},
        {{"--target=" + target, "--out=" + path("o.vcf"), "--frobnicate=1"}, "unknown option --frobnicate"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // The dump path is passed only to detect the worker: in echo mode the fake would write the
        // file, so its absence shows that the command line was refused first.
        const HostRun run = runHostWithFake(c.args, "echo", path("dump.txt"));
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.contains(c.message)) << run.err.toStdString();
        EXPECT_FALSE(QFile::exists(path("dump.txt"))) << "the worker was started";
    }
}

TEST_F(FakeWorkerHost, HelpGivesEachWorkerOptionALineOfMeaningAndSaysNoMapIsRead)
{
    // Started directly and without a worker path, since help has to work on its own.
    const HostRun run = runProgram(IMPUTEHOST_PATH, {"--help"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.out.contains("No genetic map is read (there is no --map)")) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains("--window=50000       markers per window (at most 10000000)\n"));
    EXPECT_TRUE(run.out.contains("--overlap=3000       markers shared by neighbouring windows\n"));
    for (const char* key : {"nthreads", "nsamplingsperindividual", "lowmem", "burninits", "phase40its",
                            "niterations", "impute", "cluster", "ne", "err", "gprobs", "keeptargmismatches"}) {
        // The newline ties the match to the start of a line, and the equals sign keeps a short key
        // such as ne from matching the start of a longer one.
        const QByteArray option = QByteArray("\n  --") + key + "=";
        const int at = run.out.indexOf(option);
        ASSERT_GE(at, 0) << key;
        // The match begins at the newline before the option, so the line starts at at + 1. With at
        // 10 and the next newline at 50, the length is 50 - 10 - 1 = 39, which covers 11 to 50
        // without the newline itself.
        const QByteArray line = run.out.mid(at + 1, run.out.indexOf('\n', at + 1) - at - 1);
        // The default, then words that say what it does; one option a line.
        EXPECT_EQ(line.count('='), 1) << line.constData();
        // Three words at least: the option with its default, and two or more that explain it.
        EXPECT_GE(line.simplified().split(' ').size(), 3) << line.constData();
    }
}

TEST_F(FakeWorkerHost, OnlyTheWorkersAnnouncedConnectionsAreServed)
{
    const QString target = writeFile(dir.path(), "target.vcf", vcf("S1\tS2\tS3", phasedBody));
    // "stray": the worker connects without announcing a transfer (closed, but
    // not counted: it is the worker's); "intruder": another process connects
    // while a transfer is announced.
    for (const char* mode : {"stray", "intruder"}) {
        SCOPED_TRACE(mode);
        const HostRun run = runHostWithFake({"--target=" + target, "--out=" + path("out.vcf"), "--quiet",
                                             "--summary=" + path("summary.json")},
                                            mode);
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        // Both modes must end in a complete output, so an unexpected connection may not disturb
        // the run. Only the count differs: 1 for the foreign process, 0 for the worker's own stray
        // one.
        EXPECT_EQ(readSummary(path("summary.json")).value("rejectedConnections").toInt(),
                  QByteArray(mode) == "intruder" ? 1 : 0);
        VcfContent output;
        QString error;
        ASSERT_TRUE(readVcf(path("out.vcf"), &output, &error)) << error.toStdString();
        EXPECT_EQ(output.rows.size(), 4);
    }
}

TEST_F(FakeWorkerHost, ProgressGoesToPlainLinesAndQuietSilencesItButNotTheReport)
{
    const QString target = writeFile(dir.path(), "target.vcf", vcf("S1\tS2\tS3", phasedBody));
    // Run without --quiet. The fake prints progress in this mode, which the host has to turn into
    // lines of its own.
    const HostRun loud = runHostWithFake({"--target=" + target, "--out=" + path("out.vcf")}, "lines");
    ASSERT_EQ(loud.exitCode, 0) << loud.err.toStdString();
    // Markers count once written: none before the first window's output.
    EXPECT_TRUE(loud.err.contains("window 1, 0 markers written: burn-in 2/2\n")) << loud.err.toStdString();
    EXPECT_TRUE(loud.err.contains("window 1, 0 markers written: loading - this window writes 2 markers\n"));
    // Matched without its leading count, so the check does not depend on how many markers had been
    // written when the line was shown.
    EXPECT_TRUE(loud.err.contains(" markers written: writing\n"));
    EXPECT_TRUE(loud.err.contains("imputehost: wrote 4 markers (0 imputed) for 3 samples"));
    // A carriage return would mean that progress is redrawn in place, which would garble output
    // that is captured and not shown on a terminal.
    EXPECT_FALSE(loud.err.contains('\r'));
    // Lines the host does not know are shown as they came.
    EXPECT_TRUE(loud.err.contains("a line the host does not know\n"));

    // Quiet: no progress, but the report at the end, which is what a user checks.
    const HostRun quiet = runHostWithFake({"--target=" + target, "--out=" + path("out.vcf"), "--quiet"}, "echo");
    ASSERT_EQ(quiet.exitCode, 0);
    // Compares the whole of stderr, so one extra line of progress or warning fails the test. The
    // path goes through encodeName because the host's output is compared as bytes.
    EXPECT_EQ(quiet.err,
              "imputehost: target records: 4 read, 4 carried into the output, 0 set aside by imputeworker\n"
              "imputehost: markers: 4 sent to imputeworker, 4 returned\n"
              "imputehost: wrote 4 markers (0 imputed) for 3 samples to "
                  + QFile::encodeName(path("out.vcf")) + "\n");
}

TEST_F(FakeWorkerHost, SummaryNeverReplacesTheRunsOwnFiles)
{
    const QString target = writeFile(dir.path(), "target.vcf", vcf("S1\tS2\tS3", phasedBody));
    const QString reference = writeFile(dir.path(), "ref.vcf", vcf("R1\tR2\tR3", phasedBody));
    const QString fam = writeFile(dir.path(), "family.fam", "F1 S3 S1 S2 1 -9\n");
    const QString out = writeFile(dir.path(), "out.vcf", "old output");
    // The same target is made reachable under two more names. A symbolic link can be resolved to
    // the target's path, but a hard link is a name of equal standing, so comparing resolved paths
    // would miss it; the host has to recognise the file itself.
    ASSERT_TRUE(QFile::link(target, path("target-link.json")));
    ASSERT_EQ(::link(QFile::encodeName(target).constData(), QFile::encodeName(path("target-hard.json")).constData()), 0);
    // Serves three purposes: a directory given as the summary, a detour in sub/../target.vcf, and
    // the place for the summary of the successful run at the end.
    QDir(dir.path()).mkdir("sub");
    // Taken once, before the first run, so that a change made by one case would be noticed in that
    // case and in those after it.
    const QMap<QString, QByteArray> before = {{target, readAll(target)}, {reference, readAll(reference)},
                                              {fam, readAll(fam)}, {out, readAll(out)}};
    const struct
    {
        QString summary;
        const char* message;
    } cases[] = {
        {target, "would overwrite the target panel"},
        {reference, "would overwrite the reference panel"},
        {fam, "would overwrite the pedigree"},
        {out, "would overwrite the output"},
        {path("target-link.json"), "would overwrite the target panel"},
        {path("target-hard.json"), "would overwrite the target panel"},
        {path("sub/../target.vcf"), "would overwrite the target panel"},
        {path("sub"), "is a directory"},
        {path("missing/summary.json"), "does not exist"},
    };
    // After each refusal all four files are compared and not just the one named, since a refused
    // run may not touch the others either. This includes the old output.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.summary.toStdString());
        const HostRun run = runHostWithFake({"--target=" + target, "--reference=" + reference, "--pedigree=" + fam,
                                             "--out=" + out, "--summary=" + c.summary, "--quiet"},
                                            "echo", path("dump.txt"));
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.contains(c.message)) << run.err.toStdString();
        EXPECT_FALSE(QFile::exists(path("dump.txt"))) << "the worker was started";
        for (auto file = before.begin(); file != before.end(); ++file)
            EXPECT_EQ(readAll(file.key()), file.value()) << file.key().toStdString();
    }
    // A missing parent directory has to be reported, not created.
    EXPECT_FALSE(QFile::exists(path("missing")));
    // A summary beside the output is written through a temporary name; nothing else is left.
    const HostRun run = runHostWithFake({"--target=" + target, "--out=" + path("new.vcf"),
                                         "--summary=" + path("sub/summary.json"), "--quiet"},
                                        "echo");
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(readSummary(path("sub/summary.json")).value("status").toString(), QString("ok"));
    EXPECT_EQ(filesIn(path("sub")), QStringList({"summary.json"}));
}

// Reference 20:100, 20:200, 20:300; target 20:100 and 20:300 match, 20:150
// has no reference marker, chromosome 21 is not in the reference.
TEST_F(FakeWorkerHost, TargetRecordsLeftOutAndMarkersLostAreCountedAndWarned)
{
    const QString target = writeFile(dir.path(), "target.vcf", vcf("T1\tT2",
        "20\t100\trs1\tA\tG\t.\t.\t.\tGT\t0|1\t1|1\n"
        "20\t150\trs15\tC\tT\t.\t.\t.\tGT\t0|1\t0|0\n"
        "20\t300\trs3\tG\tA\t.\t.\t.\tGT\t1|1\t0|1\n"
        "21\t50\trs4\tT\tC\t.\t.\t.\tGT\t0|0\t0|1\n"));
    const QString reference = writeFile(dir.path(), "ref.vcf", vcf("R1\tR2\tR3",
        "20\t100\trs1\tA\tG\t.\t.\t.\tGT\t0|1\t1|1\t0|0\n"
        "20\t200\trs2\tT\tC\t.\t.\t.\tGT\t1|1\t0|1\t0|0\n"
        "20\t300\trs3\tG\tA\t.\t.\t.\tGT\t1|0\t0|1\t1|1\n"));
    const QByteArray targetBytes = readAll(target);
    // carried, noReference and setAside add up to the 4 target records in every case, such as 1 +
    // 2 + 1 when the worker loses a marker. returned counts against the 3 reference markers sent.
    // written can exceed it: with keeptargmismatches the 3 returned markers are joined by the 2
    // target-only records, giving 5.
    const struct
    {
        const char* name;
        const char* mode;
        QStringList extra;
        int exitCode;
        const char* status;
        int carried, noReference, setAside, returned, written;
        const char* warning; // empty: no warning
    } cases[] = {
        {"echo", "echo", {}, 0, "warning", 2, 2, 0, 3, 3,
         "imputehost: warning: 2 of 4 target records are not in the output (--keeptargmismatches=true writes"},
        {"keep", "echo", {"--keeptargmismatches=true"}, 0, "ok", 4, 0, 0, 3, 5, ""},
        {"worker loses a marker", "lose-first", {}, 0, "warning", 1, 2, 1, 2, 2,
         "3 of 4 target records are not in the output (--keeptargmismatches=true writes those without a matching "
         "reference marker unchanged): 20:100 A>G (set aside by imputeworker), 20:150 C>T (no reference marker at "
         "its position), 21:50 T>C (no reference marker at its position); imputeworker returned 2 of the 3 "
         "reference markers sent"},
        {"strict", "lose-first", {"--strict"}, 1, "failed", 1, 2, 1, 2, 0,
         "imputehost: error: 3 of 4 target records are not in the output"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Restored on every pass, because the successful cases replace it and the strict case must
        // find old content to keep.
        writeFile(dir.path(), "out.vcf", "old output");
        const HostRun run = runHostWithFake(QStringList({"--target=" + target, "--reference=" + reference,
                                                         "--out=" + path("out.vcf"), "--summary=" + path("s.json")})
                                                << c.extra,
                                            c.mode);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
        EXPECT_EQ(readAll(target), targetBytes);
        const QJsonObject summary = readSummary(path("s.json"));
        EXPECT_EQ(summary.value("status").toString(), QString(c.status));
        EXPECT_EQ(summary.value("targetRecords").toInt(), 4);
        // A failed run's output holds nothing: what it would have carried is not carried.
        const int carried = c.exitCode == 0 ? c.carried : 0;
        EXPECT_EQ(summary.value("targetRecordsCarried").toInt(), carried);
        const QJsonObject notCarried = summary.value("targetRecordsNotCarried").toObject();
        EXPECT_EQ(notCarried.value("noReferenceMarker").toInt(), c.noReference);
        EXPECT_EQ(notCarried.value("allelesDoNotMatch").toInt(), 0);
        EXPECT_EQ(notCarried.value("setAsideByWorker").toInt(), c.setAside);
        // Records that would have been carried move to this count when the run fails. In the
        // strict case c.carried is 1 and carried is 0, so it is 1, and the total is 2 + 1 + 1 = 4.
        // In the successful cases it is 0.
        EXPECT_EQ(notCarried.value("outputNotWritten").toInt(), c.carried - carried);
        EXPECT_EQ(notCarried.value("total").toInt(), 4 - carried);
        EXPECT_EQ(summary.value("markersSent").toInt(), 3);
        EXPECT_EQ(summary.value("markersReturned").toInt(), c.returned);
        EXPECT_EQ(summary.value("markersWritten").toInt(), c.written);
        // Skipped for the keep case, where the record on chromosome 21 is written and counts as
        // carried.
        if (c.noReference == 2) {
            EXPECT_EQ(summary.value("chromosomesNotInReference").toArray(), QJsonArray({"21"}));
        }
        const QList<QByteArray> lines = run.err.trimmed().split('\n');
        // Tests the first character, so an empty string selects the branch that wants no warning.
        // Otherwise the message has to be on the last line of stderr, where a user will see it; in
        // the strict case that line is an error, yet the summary still lists warnings.
        if (*c.warning) {
            EXPECT_TRUE(lines.last().contains(c.warning)) << run.err.toStdString();
            EXPECT_FALSE(summary.value("warnings").toArray().isEmpty());
        } else {
            EXPECT_FALSE(run.err.contains("warning")) << run.err.toStdString();
        }
        // Uses c.carried and not the local value: the report on stderr gives what the records came
        // to, even in the strict case, where the summary says 0 because no output was written.
        EXPECT_TRUE(run.err.contains(QByteArray("target records: 4 read, ") + QByteArray::number(c.carried)
                                     + " carried into the output"))
            << run.err.toStdString();
        // Strict turns the same loss from a warning into a failure, so the old output has to stay
        // and no temporary file may remain beside it.
        if (c.exitCode != 0) {
            EXPECT_EQ(readAll(path("out.vcf")), QByteArray("old output"));
            EXPECT_EQ(filesIn(dir.path()), QStringList({"out.vcf", "ref.vcf", "s.json", "target.vcf"}));
        }
    }
}

} // namespace
