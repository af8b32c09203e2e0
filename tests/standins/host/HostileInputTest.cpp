/*
 * Runs imputehost as a child process on altered panels, on FIFOs that stall and under unusual file
 * names, then checks how it ended, what it said and which files it left. Each test works in
 * temporary directories of its own and judges the run from outside, through the exit status,
 * standard error, the JSON summary or the output file. Most runs go through runProgram, which
 * returns after the child has ended or a time limit has passed. The interrupt tests hold the
 * QProcess themselves, because they need its process id to send a signal while the host is still
 * waiting.
 */
#include "tests/standins/host/HostTestSupport.h"

#include "impute/io/host/PathBytes.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <sys/stat.h>

#include <functional>

#include <gtest/gtest.h>

// imputehost with the real imputeworker on panels cut from the 1000 Genomes
// excerpt, each edited the way a panel met in the field can be.
namespace {

TEST(HostileInput, EachPanelIsReadRefusedOrWarnedAboutByName)
{
    const QByteArray target = fixture("target.vcf");
    const QByteArray reference = fixture("reference.vcf");
    // fixture returns empty bytes for a file it cannot read. An empty reference would also select
    // a run without one below, so the test stops here instead.
    ASSERT_FALSE(target.isEmpty());
    ASSERT_FALSE(reference.isEmpty());
    // Changes one record and passes the others through. The index counts from 0 while the host's
    // messages count from 1, so index 4 is reported as record 5.
    const auto onRecord = [](const QByteArray& vcf, int which, const std::function<QByteArray(const QByteArray&)>& edit) {
        return editRecords(vcf, [&](int record, const QByteArray& line) { return record == which ? edit(line) : line; });
    };
    // Overwrites the columns from 9 on, which hold the samples. The eight fixed columns and FORMAT
    // stay as they are.
    const auto everyCall = [](const QByteArray& vcf, const QByteArray& call) {
        return editRecords(vcf, [&](int, const QByteArray& line) {
            QList<QByteArray> fields = line.split('\t');
            for (int f = 9; f < fields.size(); ++f)
                fields[f] = call;
            return fields.join('\t');
        });
    };
    QByteArray chrTarget = editRecords(target, [](int, const QByteArray& line) { return "chr" + line; });
    // The contig line has to follow the renamed records. Otherwise chr20 would be undeclared in
    // the header, and the case would no longer be about the two panels disagreeing on the name
    // alone.
    chrTarget.replace("##contig=<ID=20>", "##contig=<ID=chr20>");

    // Each row gives the two panels and what the run must show for them. A successful run with the
    // reference writes 30 rows, while a phasing run writes only the target's own 10, so the row
    // count also tells whether imputation took place.
    const struct
    {
        const char* name;
        QByteArray target;
        QByteArray reference; // empty: a phasing run without one
        int exitCode;
        QByteArray message; // on the line of the warning or error
        int rows;           // -1: no output file
        const char* status;
        QStringList notInReference;
    } cases[] = {
        {"target without contig lines", dropHeaderLines(target, "##contig"), reference, 0,
         "target.vcf: its header does not declare contig 20; the file is read as htslib reads it",
         30, "warning", {}},
        {"records on a contig the header does not declare",
         target + dropHeaderLines(editRecords(target, [](int record, const QByteArray& line) {
             // Copies the first three records onto contig 21 and blanks the others.
             // dropHeaderLines with "#" then removes the second header and the blank lines, so the
             // panel has 10 + 3 = 13 records under a header that declares only contig 20.
             return record < 3 ? withField(line, 0, "21") : QByteArray();
         }), "#"),
         {}, 0, "target.vcf: its header does not declare contig 21; the file is read as htslib reads it", 13,
         "warning", {}},
        {"reference with an undeclared INFO tag", target,
         onRecord(reference, 3, [&](const QByteArray& line) { return withField(line, 7, "XY=1"); }), 0,
         "reference.vcf: its header does not declare INFO/XY", 30, "warning", {}},
        {"reference record given twice", target,
         onRecord(reference, 4, [](const QByteArray& line) { return line + '\n' + line; }), 0,
         "reference.vcf: 1 record repeats the CHROM, POS, REF and ALT of a record before; only the first was used", 30,
         "warning", {}},
        {"POS abc on the first record", onRecord(target, 0, [](const QByteArray& l) { return withField(l, 1, "abc"); }),
         reference, 1, "target.vcf: cannot read record 1 (20:abc): POS abc is not a positive integer", -1, "failed", {}},
        {"POS 0 on the first record, no reference",
         onRecord(target, 0, [](const QByteArray& l) { return withField(l, 1, "0"); }), {}, 1,
         "target.vcf: cannot read record 1 (20:0): POS 0 is not a positive integer", -1, "failed", {}},
        {"POS 1002x45 further down", onRecord(target, 4, [](const QByteArray& l) { return withField(l, 1, "1002x45"); }),
         reference, 1, "target.vcf: cannot read record 5 (20:1002x45): POS 1002x45 is not a positive integer", -1,
         "failed", {}},
        {"a record htslib cannot parse", onRecord(target, 2, [](const QByteArray& l) { return withField(l, 9, "0/1:5"); }),
         reference, 1, "target.vcf: cannot read record 3 (20:1000997): its columns do not match the header", -1,
         "failed", {}},
        {"target chr20, reference 20", chrTarget, reference, 1,
         "the target names chromosome chr20, the reference 20", -1, "failed", {"chr20"}},
        {"more sample columns than the header names", onRecord(target, 2, [](const QByteArray& l) { return l + "\t0/1"; }),
         reference, 1, "target.vcf: cannot read record 3 (20:1000997): it has 5 sample columns, but the header names 4 samples",
         -1, "failed", {}},
        {"every genotype missing", everyCall(target, "./."), reference, 0,
         "imputehost: warning: every genotype of the target panel", 30, "warning", {}},
        {"every genotype missing, no reference", everyCall(target, "./."), {}, 0,
         "imputehost: warning: every genotype of the target panel", 10, "warning", {}},
        {"no records, no reference", dropHeaderLines(target, "20\t"), {}, 0,
         "imputehost: warning: the target panel", 0, "warning", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new directory for each case, so that an output or summary left by the case before
        // cannot satisfy the checks of this one.
        QTemporaryDir dir;
        // The file is named target.vcf because the expected messages begin with that name. The
        // reference below is named to match in the same way.
        QStringList args = {"--target=" + writeFile(dir.path(), "target.vcf", c.target),
                            "--out=" + dir.filePath("out.vcf"), "--summary=" + dir.filePath("summary.json"),
                            "--worker=" IMPUTEWORKER_PATH, "--quiet", "--nthreads=2"};
        // Without a reference there is nothing to impute from, so the run is limited to phasing.
        if (c.reference.isEmpty())
            args << "--impute=false";
        else
            args << "--reference=" + writeFile(dir.path(), "reference.vcf", c.reference);
        const HostRun run = runProgram(IMPUTEHOST_PATH, args);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
        // Told once, by us: not per record, nor by htslib on its own.
        EXPECT_EQ(linesContaining(run.err, c.message), 1) << run.err.toStdString();
        EXPECT_FALSE(run.err.contains("[W::")) << run.err.toStdString();
        const QJsonObject summary = readJson(dir.filePath("summary.json"));
        EXPECT_EQ(summary.value("status").toString(), QString(c.status));
        // A key that is absent from the summary converts to an empty list, which equals the {} of
        // the cases that expect no such chromosome.
        EXPECT_EQ(summary.value("chromosomesNotInReference").toVariant().toStringList(), c.notInReference);
        // A refused panel must leave no output file behind, not even a partial one. There is then
        // nothing to read back.
        if (c.rows < 0) {
            EXPECT_FALSE(QFile::exists(dir.filePath("out.vcf")));
            continue;
        }
        // The report at the end is shown under --quiet too.
        EXPECT_TRUE(run.err.contains("imputehost: target records: ")) << run.err.toStdString();
        VcfContent output;
        QString error;
        // A file that cannot be read back is recorded as a failure of this case, and the loop goes
        // on to the next.
        if (!readVcf(dir.filePath("out.vcf"), &output, &error)) {
            ADD_FAILURE() << error.toStdString();
            continue;
        }
        EXPECT_EQ(output.rows.size(), c.rows);
        QSet<QByteArray> sites;
        for (const VcfRow& row : output.rows) {
            // The key joins chromosome, position and alleles. Two records at one position with
            // different alleles are therefore distinct, while a reference record given twice must
            // not come out as two rows.
            const QByteArray site = row.chrom + ':' + QByteArray::number(row.pos) + ':' + row.alleles.join(':');
            EXPECT_FALSE(sites.contains(site)) << site.constData() << " written twice";
            sites.insert(site);
        }
    }
}

// Blocked opening a FIFO that has no writer, imputehost must still take
// SIGTERM and SIGINT: it ends by the signal, its summary saying so.
TEST(HostileInput, AnInterruptEndsARunBlockedOnAFifoWithoutWriter)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath("target.vcf");
    // Opening a FIFO for reading blocks until some process opens it for writing, and this test
    // never does. One FIFO serves both signals, since nothing passes through it.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        const QString summaryPath = dir.filePath("summary.json");
        // Removed before each pass, so that the SIGINT run cannot be judged by the summary the
        // SIGTERM run wrote.
        QFile::remove(summaryPath);
        QProcess host;
        host.start(IMPUTEHOST_PATH, {"--target=" + fifo, "--impute=false", "--out=" + dir.filePath("out.vcf"),
                                     "--summary=" + summaryPath, "--worker=" IMPUTEWORKER_PATH, "--quiet"});
        ASSERT_TRUE(host.waitForStarted(10000));
        // Wait until it sits in the open call, so that the signal meets it there.
        const QString wchan = QString("/proc/%1/wchan").arg(host.processId());
        QByteArray waitingIn;
        // On Linux, wchan names the kernel function a process sleeps in, and wait_for_partner is
        // where the open of a FIFO waits for its other end. The loop looks up to 200 times at 50
        // ms, about 10 s. An unreadable file counts as not there yet.
        for (int i = 0; i < 200 && waitingIn != "wait_for_partner"; ++i) {
            QThread::msleep(50);
            QFile file(wchan);
            waitingIn = file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
        }
        // An EXPECT, not an ASSERT: after a mismatch the test still goes on to signal the host and
        // does not leave it blocked.
        EXPECT_EQ(waitingIn, QByteArray("wait_for_partner"));
        kill(pid_t(host.processId()), signal);
        const bool ended = host.waitForFinished(10000);
        // A host that ignored the signal is killed and waited for before the ASSERT below can
        // leave the test, so no process outlives it.
        if (!ended) {
            host.kill();
            host.waitForFinished(10000);
        }
        ASSERT_TRUE(ended) << "imputehost did not end within 10 s of the signal";
        // QProcess reports death by a signal as CrashExit. A host that caught the signal and then
        // returned an exit code of its own would fail here.
        EXPECT_EQ(host.exitStatus(), QProcess::CrashExit);
        const QJsonObject summary = readJson(summaryPath);
        EXPECT_EQ(summary.value("status").toString(), QString("interrupted"));
        // The summary uses the shell's convention for a death by signal: 143 for SIGTERM (15) and
        // 130 for SIGINT (2).
        EXPECT_EQ(summary.value("exitStatus").toInt(), 128 + signal);
        EXPECT_FALSE(QFile::exists(dir.filePath("out.vcf")));
    }
}

// A FIFO whose writer keeps it open but sends nothing more (a stalled
// producer): one SIGTERM still ends the run with its summary, whether the
// host waits inside the header or among the records.
TEST(HostileInput, AnInterruptEndsARunWhoseFifoWriterStalls)
{
    const QByteArray target = fixture("target.vcf");
    ASSERT_FALSE(target.isEmpty());
    // Records enough to pass htslib's format detection and fill a payload.
    QByteArray header, records;
    QList<QByteArray> lines = target.split('\n');
    for (const QByteArray& line : lines)
        if (line.startsWith('#'))
            header += line + '\n';
    // Repeats the 10 records 200 times, which makes 2000. Each copy moves POS on by 5000, so
    // 1000997 becomes 1005997 in copy 1 and the copies do not just repeat the same sites.
    for (int copy = 0; copy < 200; ++copy)
        for (const QByteArray& line : lines)
            if (!line.isEmpty() && !line.startsWith('#'))
                records += withField(line, 1, QByteArray::number(line.split('\t').at(1).toInt() + copy * 5000))
                    + '\n';
    const struct
    {
        const char* name;
        // What the writer sends before it stalls: either the first header line alone, cut just
        // after its newline, or the complete header and all the records.
        QByteArray sent;
    } cases[] = {{"inside the header", header.left(header.indexOf('\n') + 1)}, {"among the records", header + records}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString fifo = dir.filePath("target.vcf");
        ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        const QString summaryPath = dir.filePath("summary.json");
        // For sh -c the first argument after the script is $0, here the file to send, and the next
        // is $1, the FIFO. The shell's open waits for a reader, so the writer can be started
        // before the host.
        QProcess writer;
        // The sleep inherits the open end, so the FIFO never reaches its end.
        writer.start("sh", {"-c", "exec 3>\"$1\"; cat \"$0\" >&3; exec sleep 60",
                            writeFile(dir.path(), "sent.vcf", c.sent), fifo});
        QProcess host;
        host.start(IMPUTEHOST_PATH, {"--target=" + fifo, "--impute=false", "--out=" + dir.filePath("out.vcf"),
                                     "--summary=" + summaryPath, "--worker=" IMPUTEWORKER_PATH, "--quiet"});
        ASSERT_TRUE(host.waitForStarted(10000));
        // A fixed pause instead of a look at wchan: the host has to get past the open and use up
        // what was sent before the signal meets it waiting for more.
        QThread::msleep(1500);
        kill(pid_t(host.processId()), SIGTERM);
        const bool ended = host.waitForFinished(10000);
        if (!ended) {
            host.kill();
            host.waitForFinished(10000);
        }
        // The last exec replaces the shell with sleep, so the kill reaches the process that holds
        // the FIFO open. It comes before the checks, so that the writer is gone whatever they
        // find.
        writer.kill();
        writer.waitForFinished(10000);
        EXPECT_TRUE(ended) << "imputehost did not end within 10 s of one SIGTERM";
        // A host that had to be killed has already failed this case, so its summary and output are
        // not looked at.
        if (!ended)
            continue;
        EXPECT_EQ(readJson(summaryPath).value("status").toString(), QString("interrupted"));
        EXPECT_FALSE(QFile::exists(dir.filePath("out.vcf")));
    }
}

// A pedigree read from a FIFO whose writer stalls after one line: one
// SIGTERM still ends the run with its summary.
TEST(HostileInput, AnInterruptEndsARunWhosePedigreeWriterStalls)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath("family.fam");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString summaryPath = dir.filePath("summary.json");
    QProcess writer;
    // Here $0 is the FIFO itself. The shell writes one complete line and then becomes a sleep that
    // keeps descriptor 3 open, so the reader gets a valid first line but no end of file.
    writer.start("sh", {"-c", "exec 3>\"$0\"; echo 'f NA06989 0 0 0 0' >&3; exec sleep 60", fifo});
    QProcess host;
    // The target is an ordinary file this time, which leaves the pedigree as the only input that
    // can stall.
    host.start(IMPUTEHOST_PATH, {"--target=" + writeFile(dir.path(), "target.vcf", fixture("target.vcf")),
                                 "--impute=false", "--pedigree=" + fifo, "--out=" + dir.filePath("out.vcf"),
                                 "--summary=" + summaryPath, "--worker=" IMPUTEWORKER_PATH, "--quiet"});
    ASSERT_TRUE(host.waitForStarted(10000));
    QThread::msleep(1500);
    kill(pid_t(host.processId()), SIGTERM);
    const bool ended = host.waitForFinished(10000);
    if (!ended) {
        host.kill();
        host.waitForFinished(10000);
    }
    writer.kill();
    writer.waitForFinished(10000);
    // Asserted only after both processes have been stopped, because a failed ASSERT returns from
    // the test at once.
    ASSERT_TRUE(ended) << "imputehost did not end within 10 s of one SIGTERM";
    EXPECT_EQ(readJson(summaryPath).value("status").toString(), QString("interrupted"));
}

// An output name as long as a file name may be (255 bytes) is written under
// that name; the side files of the run must not push it past the limit.
TEST(HostileInput, AnOutputNameOfTheLongestLegalLengthIsWritten)
{
    for (const int length : {243, 255}) {
        SCOPED_TRACE(length);
        QTemporaryDir dir;
        // The suffix .vcf.gz takes 7 bytes, so 255 gives 248 letters and 7 more. At 243 there is
        // still room to add 12 bytes to the name within the limit, at 255 there is none.
        const QString name = QString(length - 7, QChar('o')) + ".vcf.gz";
        const HostRun run = runProgram(
            IMPUTEHOST_PATH, {"--target=" + writeFile(dir.path(), "target.vcf", fixture("target.vcf")),
                              "--reference=" + writeFile(dir.path(), "reference.vcf", fixture("reference.vcf")),
                              "--out=" + dir.filePath(name), "--worker=" IMPUTEWORKER_PATH, "--quiet",
                              "--nthreads=1"});
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_TRUE(QFile::exists(dir.filePath(name)));
        EXPECT_FALSE(run.err.contains("cannot write \n")) << run.err.toStdString();
    }
}

// Every side file the host makes fits beside a name of 255 bytes: the
// summary's temporary and the full header an output gets when the target
// declares no contigs.
TEST(HostileInput, SideFilesOfTheLongestNamesFit)
{
    // With .json the name comes to exactly 255 bytes, with .vcf to 254. In either case a few bytes
    // added to it for a side file would pass the limit.
    const QString longest = QString(250, QChar('n'));
    const struct
    {
        const char* name;
        QByteArray target;
        // One of the two names is long and the other short, so a failure points to the side files
        // of that one.
        QString out, summary;
    } cases[] = {
        {"summary", fixture("target.vcf"), "out.vcf", longest + ".json"},
        {"output with a full header", dropHeaderLines(fixture("target.vcf"), "##contig"), longest + ".vcf",
         "summary.json"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const HostRun run = runProgram(
            IMPUTEHOST_PATH, {"--target=" + writeFile(dir.path(), "target.vcf", c.target), "--impute=false",
                              "--out=" + dir.filePath(c.out), "--summary=" + dir.filePath(c.summary),
                              "--worker=" IMPUTEWORKER_PATH, "--quiet", "--nthreads=1"});
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_TRUE(QFile::exists(dir.filePath(c.out)));
        // A header without contigs is a warning.
        EXPECT_NE(readJson(dir.filePath(c.summary)).value("status").toString(), QString("failed"));
        // The three are the target, the output and the summary. filesIn lists hidden files as
        // well, so a temporary left behind would show up as a fourth.
        EXPECT_EQ(filesIn(dir.path()).size(), 3) << filesIn(dir.path()).join(' ').toStdString();
    }
}

// Names that are no valid UTF-8 (byte 0xff in a UTF-8 locale) are the names
// of files all the same: every path option reaches the file it names, and
// the output and summary are written under the bytes given.
TEST(HostileInput, NamesThatAreNoUtf8NameTheirFiles)
{
    // Called before the first name is decoded, since the names below become QStrings and have to
    // turn back into the same bytes when a file is opened or an argument is passed.
    keepPathBytes();
    const auto named = [](const char* bytes) { return QFile::decodeName(QByteArray(bytes)); };
    QTemporaryDir dir;
    // The directory gets such a byte too, so a path is put to the test in its folder part as well
    // as in its file name.
    ASSERT_TRUE(QDir(dir.path()).mkdir(named("d\xfe")));
    const QString folder = dir.filePath(named("d\xfe"));
    const QString worker = QDir(folder).filePath(named("w\xff"));
    // A link to the real worker under a name of this kind lets --worker be tested along with the
    // other path options.
    ASSERT_TRUE(QFile::link(IMPUTEWORKER_PATH, worker));
    const QString target = writeFile(folder, named("t\xff.vcf"), fixture("target.vcf"));
    const QString out = QDir(folder).filePath(named("o\xff.vcf.gz"));
    const QString summary = QDir(folder).filePath(named("s\xff.json"));
    const QStringList common = {"--target=" + target, "--out=" + out, "--summary=" + summary,
                                "--worker=" + worker, "--quiet", "--nthreads=1"};
    // The cases differ only in the option they add to the common arguments: a reference to impute
    // from, or a pedigree in a phasing run. Together with the common ones this covers the target,
    // output, summary, worker, reference and pedigree paths.
    const struct
    {
        const char* name;
        QStringList arguments;
    } cases[] = {
        {"with a reference",
         {"--reference=" + writeFile(folder, named("r\xff.vcf"), fixture("reference.vcf"))}},
        {"with a pedigree",
         {"--impute=false", "--pedigree=" + writeFile(folder, named("p\xff.fam"), "f NA06989 0 0 0 0\n")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases write to the same names, so the files of the first must go before the second
        // can be judged by them.
        QFile::remove(out);
        QFile::remove(summary);
        const HostRun run = runProgram(IMPUTEHOST_PATH, common + c.arguments);
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_TRUE(QFile::exists(out));
        EXPECT_EQ(readJson(summary).value("status").toString(), QString("ok"));
        // Names that begin with a dot would be hidden temporaries. None may remain, and the
        // listing in the failure message shows which did.
        EXPECT_TRUE(filesIn(folder).filter(QRegularExpression("^\\.")).isEmpty())
            << filesIn(folder).join(' ').toStdString();
    }
    // The target named here was never written. The message about it must carry the path byte for
    // byte, so the QString is encoded again before it is looked for in the raw standard error.
    const HostRun missing = runProgram(IMPUTEHOST_PATH, {"--target=" + QDir(folder).filePath(named("n\xff.vcf")),
                                                         "--out=" + out, "--worker=" + worker});
    EXPECT_TRUE(missing.err.contains(QFile::encodeName(QDir(folder).filePath(named("n\xff.vcf")))))
        << missing.err.toStdString();
}

} // namespace
