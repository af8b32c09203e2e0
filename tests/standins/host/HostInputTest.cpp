/*
 * Runs the imputehost program as a child process on small panels and checks its exit code, its
 * messages, its JSON summary and the file it writes. The helpers derive edited, compressed or
 * damaged inputs from two fixture panels, and each run works in the temporary directory of a
 * HostInput. There, give() must come before run(): it stores an input and returns its path,
 * starting a background writer when the input is a FIFO. run() then starts the host, waits for it,
 * collects the results and stops the writers. A FIFO delivers its bytes once, so a host that
 * opened an input a second time would block and be killed.
 */
#include "tests/standins/host/HostTestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <htslib/bgzf.h>
#include <htslib/vcf.h>

#include <sys/stat.h>

#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

// How imputehost takes its inputs: each read once (pipes too), whole or
// refused, and read as the format means them; with the real imputeworker on
// the panels cut from the 1000 Genomes excerpt.
namespace {

// Edits one data line and leaves the others alone. Records are counted from 0 and header lines do
// not count. The edit may return two lines joined by a newline, which is how a later test repeats
// a record.
QByteArray onRecord(const QByteArray& vcf, int which, const std::function<QByteArray(const QByteArray&)>& edit)
{
    return editRecords(vcf, [&](int record, const QByteArray& line) { return record == which ? edit(line) : line; });
}

// Columns count from 0, so 1 is POS, 3 is REF and 4 is ALT. value() returns an empty array for a
// column the line does not have, where at() would assert.
QByteArray fieldOf(const QByteArray& line, int index)
{
    return line.split('\t').value(index);
}

// BGZF blocks of about blockSize bytes each, with or without the end-of-file block.
QByteArray bgzipped(const QByteArray& text, bool withEof, int blockSize = 400)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("x.gz");
    BGZF* file = bgzf_open(QFile::encodeName(path).constData(), "w");
    for (int at = 0; at < text.size(); at += blockSize) {
        bgzf_write(file, text.constData() + at, size_t(qMin(blockSize, text.size() - at)));
        // Flushing ends the current block, so every chunk becomes a block of its own. Without it
        // htslib would gather the small text into a single large block and the file would have no
        // inner boundaries.
        bgzf_flush(file);
    }
    // Closing writes the end-of-file block, so the bytes can be read back only after this. They
    // are read into memory before the temporary directory is removed on return.
    bgzf_close(file);
    QFile read(path);
    read.open(QIODevice::ReadOnly);
    QByteArray bytes = read.readAll();
    // The BGZF end-of-file marker is a fixed, empty block of 28 bytes. Cutting exactly that many
    // leaves whole blocks only, so every byte of the text still unpacks and nothing but the
    // missing marker shows the loss.
    const int eofBlock = 28;
    return withEof ? bytes : bytes.left(bytes.size() - eofBlock);
}

// Plain gzip (one deflate stream), cut short by the given bytes.
QByteArray gzippedAndCut(const QByteArray& text, int cut)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("x.gz");
    // The g in the mode asks htslib for ordinary gzip instead of BGZF, so there is no end-of-file
    // block that could be missed and damage must show in the decompression itself.
    BGZF* file = bgzf_open(QFile::encodeName(path).constData(), "wg");
    bgzf_write(file, text.constData(), size_t(text.size()));
    bgzf_close(file);
    QFile read(path);
    read.open(QIODevice::ReadOnly);
    // A gzip file ends with an 8-byte checksum and length. A cut longer than that, such as the 40
    // bytes used below, also takes away the end of the compressed data.
    return read.readAll().chopped(cut);
}

// The text as BCF, written by htslib: uncompressed, or bgzipped.
enum class BcfCompression { None, Bgzf };
QByteArray asBcf(const QByteArray& text, BcfCompression compression = BcfCompression::None)
{
    QTemporaryDir dir;
    const QString in = writeFile(dir.path(), "in.vcf", text);
    const QString out = dir.filePath("out.bcf");
    htsFile* source = hts_open(QFile::encodeName(in).constData(), "r");
    bcf_hdr_t* header = bcf_hdr_read(source);
    // The mode decides the container: "wb" gives BCF in BGZF blocks, "wbu" gives plain BCF whose
    // bytes can be edited directly.
    htsFile* sink = hts_open(QFile::encodeName(out).constData(),
                             compression == BcfCompression::Bgzf ? "wb" : "wbu");
    bcf_hdr_write(sink, header);
    bcf1_t* record = bcf_init();
    // bcf_read returns 0 for each record and a negative number both at the end and on an error, so
    // the loop stops in either case.
    while (bcf_read(source, header, record) == 0)
        bcf_write(sink, header, record);
    bcf_destroy(record);
    bcf_hdr_destroy(header);
    // The sink has to be closed before its file is read below, because closing writes out what is
    // still buffered.
    hts_close(sink);
    hts_close(source);
    QFile read(out);
    read.open(QIODevice::ReadOnly);
    return read.readAll();
}

// The bytes through a compressing program (xz, zstd, bzip2).
QByteArray compressed(const QString& program, const QByteArray& bytes)
{
    QProcess process;
    process.start(program, {"-c"});
    // A program that is not installed gives an empty result, as does one that fails. The caller
    // asserts on this to report the missing tool instead of testing with empty input.
    if (!process.waitForStarted(10000))
        return QByteArray();
    process.write(bytes);
    // The program reads its standard input until it ends. Unless the channel is closed it would go
    // on waiting for more and never finish.
    process.closeWriteChannel();
    process.waitForFinished(60000);
    return process.exitCode() == 0 ? process.readAllStandardOutput() : QByteArray();
}

// An uncompressed BCF whose header no longer names the last sample; its
// records still carry it.
QByteArray withLastSampleDroppedFromHeader(const QByteArray& bcf)
{
    const int textAt = 5 + 4; // magic, then the header text's length
    quint32 length = 0;
    // The length field starts at offset 5, which is not aligned for a 32-bit integer, so it is
    // copied out and not read through a cast pointer.
    memcpy(&length, bcf.constData() + 5, 4);
    QByteArray text = bcf.mid(textAt, int(length));
    // The last newline of the header text ends the #CHROM line, and the last tab before it starts
    // the last sample's name. Removing from the tab up to the newline drops one column and keeps
    // the line end.
    const int lineEnd = text.lastIndexOf('\n');
    const int lastTab = text.lastIndexOf('\t', lineEnd);
    text.remove(lastTab, lineEnd - lastTab);
    // The stored length must shrink with the text, by the name and its tab. With the old length a
    // reader would take the first bytes of the records for header text, and the file would fail
    // for a different reason than the one under test.
    const quint32 newLength = quint32(text.size());
    QByteArray result = bcf.left(5);
    result.append(reinterpret_cast<const char*>(&newLength), 4);
    return result + text + bcf.mid(textAt + int(length));
}

// What a host run left behind. The initial exit code of -2 also remains when the program could not
// be started, and then the messages and the summary are empty.
struct HostOutcome
{
    int exitCode = -2; // -2: killed after the time limit, -1: crashed
    QByteArray err;
    QJsonObject summary;
};

// An input: its bytes, given as a regular file or through a FIFO whose
// writer has finished writing by the time it is read again.
struct Input
{
    QByteArray bytes;
    bool fifo = false;
};

// imputehost with the real worker; a run that blocks is killed after 60 s.
class HostInput
{
public:
    HostInput() { EXPECT_TRUE(m_dir.isValid()); }

    QString path(const QString& name) const { return m_dir.filePath(name); }

    QString give(const QString& name, const Input& input)
    {
        const QString file = path(name);
        if (!input.fifo)
            return writeFile(m_dir.path(), name, input.bytes);
        // The mode gives read and write access to the owner only, enough for the writer and the
        // host, which run as the same user. If the call fails, the expectation reports it here and
        // not as a confusing host error later.
        EXPECT_EQ(mkfifo(QFile::encodeName(file).constData(), 0600), 0);
        // The bytes are stored in a regular file beside the FIFO, so that a separate process can
        // copy them over without the test having to feed the pipe itself.
        const QString source = writeFile(m_dir.path(), name + ".source", input.bytes);
        auto writer = std::make_unique<QProcess>();
        // Opening a FIFO for writing blocks until someone opens it for reading, so this has to
        // happen in another process. exec replaces the shell with cat, so a later kill hits the
        // process that holds the pipe. The names are passed as $0 and $1 to keep odd characters in
        // a path from being read as shell code.
        writer->start("sh", {"-c", "exec cat \"$0\" > \"$1\"", source, file});
        EXPECT_TRUE(writer->waitForStarted(10000));
        // The writer must outlive this call, because the host opens the pipe only during run(). It
        // is held by pointer since a QProcess can be neither copied nor moved.
        m_writers.push_back(std::move(writer));
        return file;
    }

    HostOutcome run(const QStringList& arguments)
    {
        QProcess host;
        // The common options are added after those of the test. The summary goes to a fixed name
        // in the temporary directory, from where it is read back below.
        host.start(IMPUTEHOST_PATH, QStringList(arguments) << "--summary=" + path("summary.json")
                                                           << "--worker=" IMPUTEWORKER_PATH << "--quiet"
                                                           << "--nthreads=2");
        HostOutcome run;
        if (!host.waitForStarted(10000))
            return run;
        // Past the limit the process is killed and exitCode keeps its -2, so a run that blocks on
        // a pipe shows up as a wrong exit code.
        if (!host.waitForFinished(60000)) {
            host.kill();
            host.waitForFinished(10000);
        } else {
            run.exitCode = host.exitStatus() == QProcess::NormalExit ? host.exitCode() : -1;
        }
        run.err = host.readAllStandardError();
        // The summary is read after failed runs too, because several tests check the status and
        // error it reports for them.
        run.summary = readJson(path("summary.json"));
        // A host that stops early, for instance on a bad target, may never open the other pipe,
        // and its writer would stay blocked. Killing is harmless for writers that are already
        // done, and clearing the list lets the object be used for another run.
        for (auto& writer : m_writers) {
            writer->kill();
            writer->waitForFinished(10000);
        }
        m_writers.clear();
        return run;
    }

private:
    // Members are destroyed in reverse order, so the writers go first and the directory with their
    // pipes is removed after them.
    QTemporaryDir m_dir;
    std::vector<std::unique_ptr<QProcess>> m_writers;
};

// Lists the contigs that a file's own header declares. No record is read, since htslib may add a
// contig to the header in memory when it meets an undeclared one in a record, and that would hide
// the gap looked for. A file that cannot be opened gives an empty list.
QStringList declaredContigs(const QString& path)
{
    QStringList contigs;
    htsFile* file = hts_open(QFile::encodeName(path).constData(), "r");
    if (!file)
        return contigs;
    bcf_hdr_t* header = bcf_hdr_read(file);
    // The header is tested in the loop condition, so a file whose header cannot be read gives an
    // empty list and no null access.
    for (int i = 0; header && i < header->nhrec; ++i) {
        // bcf_hrec_find_key returns a negative number when a line has no ID. The check of key
        // below must stay in front of its use as an index.
        const int key = bcf_hrec_find_key(header->hrec[i], "ID");
        if (header->hrec[i]->type == BCF_HL_CTG && key >= 0)
            contigs.append(header->hrec[i]->vals[key]);
    }
    if (header)
        bcf_hdr_destroy(header);
    hts_close(file);
    return contigs;
}

// Each input goes through a FIFO, read once: for contigs its header does not
// declare, for target records kept unchanged, and to tell which chromosomes
// the panels name differently.
TEST(HostInput, EveryInputIsReadOnceSoAFifoServesAWholeRun)
{
    const QByteArray target = fixture("target.vcf");
    const QByteArray reference = fixture("reference.vcf");
    ASSERT_FALSE(target.isEmpty());
    ASSERT_FALSE(reference.isEmpty());
    const QByteArray noContigs = dropHeaderLines(target, "##contig");
    // Column 4 is ALT. With G there, the target's fourth record no longer matches the reference
    // marker at its position.
    const QByteArray mismatched = onRecord(target, 3, [](const QByteArray& l) { return withField(l, 4, "G"); });
    QByteArray chrTarget = editRecords(target, [](int, const QByteArray& line) { return "chr" + line; });
    // The prefix was added to the records only, so the header's contig line has to be renamed as
    // well. Otherwise the case would also be one of an undeclared contig.
    chrTarget.replace("##contig=<ID=20>", "##contig=<ID=chr20>");
    // Takes the target's first record, moves it to chromosome 21 and appends it. The call with "#"
    // strips all header lines, so that the first remaining line is the record itself.
    const QByteArray plusChromosome21 =
        target + dropHeaderLines(onRecord(target, 0, [](const QByteArray& l) { return withField(l, 0, "21"); }), "#")
                     .split('\n')
                     .first()
        + '\n';
    // The reference holds 30 markers and the target 10. Imputed output has the reference's 30,
    // phasing alone returns the target's 10, and a mismatched record kept unchanged makes 31. The
    // chromosome 21 record adds none. A row count of -1 marks a run that must fail, so no output
    // is read.
    const struct
    {
        const char* name;
        QByteArray target, reference;
        QStringList extra;
        QString out;
        int exitCode;
        QByteArray message;
        int rows;
    } cases[] = {
        {"no contig lines in either, VCF out", noContigs, dropHeaderLines(reference, "##contig"), {}, "out.vcf", 0,
         "target.vcf: its header does not declare contig 20", 30},
        {"no contig lines, bgzipped VCF out", noContigs, reference, {}, "out.vcf.gz", 0,
         "target.vcf: its header does not declare contig 20", 30},
        {"no contig lines, BCF out, phasing only", noContigs, {}, {"--impute=false"}, "out.bcf", 0,
         "target.vcf: its header does not declare contig 20", 10},
        {"target records kept unchanged", mismatched, reference, {"--keeptargmismatches=true"}, "out.vcf", 0,
         "1 with alleles that do not match", 31},
        {"a target chromosome the reference lacks", plusChromosome21, reference, {}, "out.vcf", 0,
         "the reference panel has no chromosome 21", 30},
        {"a failed run names chromosomes", chrTarget, reference, {}, "out.vcf", 1,
         "the target names chromosome chr20, the reference 20", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HostInput host;
        // The true turns every input of this test into a FIFO. A host that reopened one, for
        // example to look up contigs after the run, would find no writer and block.
        QStringList args = {"--target=" + host.give("target.vcf", {c.target, true}), "--out=" + host.path(c.out)};
        if (!c.reference.isEmpty())
            args << "--reference=" + host.give("reference.vcf", {c.reference, true});
        const HostOutcome run = host.run(args + c.extra);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
        EXPECT_EQ(linesContaining(run.err, c.message), 1) << run.err.toStdString();
        if (c.rows < 0)
            continue;
        VcfContent output;
        QString error;
        ASSERT_TRUE(readVcf(host.path(c.out), &output, &error)) << error.toStdString();
        EXPECT_EQ(output.rows.size(), c.rows);
        // Contigs missing from an input header still have to be declared in the output. Each
        // chromosome used by a row is looked up there, for VCF and BCF alike.
        QSet<QByteArray> chroms;
        for (const VcfRow& row : output.rows)
            chroms.insert(row.chrom);
        for (const QByteArray& chrom : chroms)
            EXPECT_TRUE(declaredContigs(host.path(c.out)).contains(QString(chrom))) << chrom.constData();
    }
}

// A bgzipped panel cut at a block boundary reads like a whole one; its
// missing end-of-file block gives it away, in a file and in a pipe.
TEST(HostInput, ABgzfInputWithoutItsEndOfFileBlockIsRefused)
{
    const QByteArray target = fixture("target.vcf");
    const QByteArray reference = fixture("reference.vcf");
    const QByteArray bcfTarget = asBcf(target);
    // The BCF is written in BGZF blocks, so dropping its last 28 bytes takes away exactly the
    // end-of-file block, as bgzipped() does for text.
    const QByteArray bcfTruncated = asBcf(target, BcfCompression::Bgzf).chopped(28);
    ASSERT_FALSE(bcfTarget.isEmpty());
    const QByteArray lacksEof = " is truncated: it lacks the BGZF end-of-file block";
    // Only one of the two inputs is damaged in a failing case, so the file name in the message
    // shows that the right one is blamed. Some cases put plain text or BCF under a .vcf.gz name,
    // so the content has to decide how an input is read.
    const struct
    {
        const char* name;
        Input target, reference;
        QByteArray message; // empty: the run succeeds
    } cases[] = {
        {"whole files", {bgzipped(target, true)}, {bgzipped(reference, true)}, {}},
        {"whole files through pipes", {bgzipped(target, true), true}, {bgzipped(reference, true), true}, {}},
        {"target cut", {bgzipped(target, false)}, {reference}, "target.vcf.gz" + lacksEof},
        {"reference cut", {target}, {bgzipped(reference, false)}, "reference.vcf.gz" + lacksEof},
        {"target cut, through a pipe", {bgzipped(target, false), true}, {reference}, "target.vcf.gz" + lacksEof},
        {"reference cut, through a pipe", {target}, {bgzipped(reference, false), true},
         "reference.vcf.gz" + lacksEof},
        {"BCF target cut", {bcfTruncated}, {reference}, "target.vcf.gz" + lacksEof},
        {"plain gzip reference cut", {target}, {gzippedAndCut(reference, 40)},
         "reference.vcf.gz: cannot read the header: the compressed data is damaged or cut short"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HostInput host;
        const HostOutcome run = host.run({"--target=" + host.give("target.vcf.gz", c.target),
                                  "--reference=" + host.give("reference.vcf.gz", c.reference),
                                  "--out=" + host.path("out.vcf")});
        if (c.message.isEmpty()) {
            EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
            continue;
        }
        EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
        EXPECT_EQ(linesContaining(run.err, c.message), 1) << run.err.toStdString();
        EXPECT_EQ(run.summary.value("status").toString(), QString("failed"));
        // The refusal must leave nothing under the output name, or a partial result could be taken
        // for a finished one.
        EXPECT_FALSE(QFile::exists(host.path("out.vcf")));
    }
}

// What htslib opens but cannot read, told by content whatever the name,
// and what a panel holds that no record can be read from: each said once, in
// the host's own line, with no line of htslib's beside it.
TEST(HostInput, WhatCannotBeReadIsToldOnceInTheHostsLine)
{
    const QByteArray target = fixture("target.vcf");
    const QByteArray reference = fixture("reference.vcf");
    const QByteArray xzTarget = compressed("xz", target);
    const QByteArray xzReference = compressed("xz", reference);
    const QByteArray zstdTarget = compressed("zstd", target);
    const QByteArray bzip2Reference = compressed("bzip2", reference);
    for (const QByteArray& bytes : {xzTarget, xzReference, zstdTarget, bzip2Reference})
        ASSERT_FALSE(bytes.isEmpty()) << "xz, zstd and bzip2 must be installed";
    // Every record is on chromosome 20, so dropping the lines that start with "20" and a tab
    // leaves only the header.
    const QByteArray noRecords = dropHeaderLines(reference, "20\t");
    // The same xz data appears under three names and once through a pipe, and each must be
    // recognised. The text "junk" with its newline gives the 5 bytes in the message; for the pipe
    // the expected message has no number, as a pipe has no size to work it out from.
    const struct
    {
        const char* name;
        const char* targetName;
        Input target;
        const char* referenceName;
        Input reference;
        QByteArray message;
    } cases[] = {
        {"xz target named .vcf.gz", "t.vcf.gz", {xzTarget}, "r.vcf", {reference}, "t.vcf.gz is compressed with xz"},
        {"xz target named .vcf", "t.vcf", {xzTarget}, "r.vcf", {reference}, "t.vcf is compressed with xz"},
        {"xz target named .xz", "t.vcf.xz", {xzTarget}, "r.vcf", {reference}, "t.vcf.xz is compressed with xz"},
        {"xz target through a pipe", "t.vcf.gz", {xzTarget, true}, "r.vcf", {reference},
         "t.vcf.gz is compressed with xz"},
        {"xz reference", "t.vcf", {target}, "r.vcf.gz", {xzReference}, "r.vcf.gz is compressed with xz"},
        {"zstd target", "t.vcf.gz", {zstdTarget}, "r.vcf", {reference}, "t.vcf.gz is compressed with zstd"},
        {"bzip2 reference", "t.vcf", {target}, "r.vcf.bz2", {bzip2Reference}, "r.vcf.bz2 is compressed with bzip2"},
        {"bytes after the end-of-file block", "t.vcf.gz", {bgzipped(target, true) + "junk\n"}, "r.vcf",
         {reference}, "t.vcf.gz has 5 bytes after its BGZF end-of-file block that are no BGZF data"},
        {"bytes after the end-of-file block, through a pipe", "t.vcf.gz", {bgzipped(target, true) + "junk\n", true},
         "r.vcf", {reference}, "t.vcf.gz has bytes after its BGZF end-of-file block that are no BGZF data"},
        {"bytes after the end-of-file block of a reference", "t.vcf", {target}, "r.vcf.gz",
         {bgzipped(reference, true) + QByteArray(40, 'x')}, "r.vcf.gz has 40 bytes after its BGZF end-of-file block"},
        {"a reference without records", "t.vcf", {target}, "r.vcf", {noRecords}, "r.vcf has no records"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HostInput host;
        const HostOutcome run = host.run({"--target=" + host.give(c.targetName, c.target),
                                          "--reference=" + host.give(c.referenceName, c.reference),
                                          "--out=" + host.path("out.vcf")});
        EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
        EXPECT_EQ(linesContaining(run.err, c.message), 1) << run.err.toStdString();
        // The message test above counts lines with the right text. This one makes sure that no
        // second error line stands beside it.
        EXPECT_EQ(linesContaining(run.err, "imputehost: error:"), 1) << run.err.toStdString();
        // htslib starts its own log lines with a bracketed severity, E for errors and W for
        // warnings. Neither may leak through to the user.
        EXPECT_FALSE(run.err.contains("[E::") || run.err.contains("[W::")) << run.err.toStdString();
        // This is the worker's complaint when nothing aligns. It would be a misleading consequence
        // of the bad input, so it must not appear in place of the real cause or next to it.
        EXPECT_FALSE(run.err.contains("No target marker matches")) << run.err.toStdString();
        EXPECT_EQ(run.summary.value("status").toString(), QString("failed"));
        EXPECT_TRUE(run.summary.value("error").toString().contains(QString::fromUtf8(c.message)));
        EXPECT_FALSE(QFile::exists(host.path("out.vcf")));
    }
}

TEST(HostInput, ABcfRecordWithMoreSamplesThanItsHeaderIsRefused)
{
    // A BCF record stores its own sample count, so it still says 4 while the edited header names
    // 3. In text VCF the same mismatch would be a line with too many columns.
    const QByteArray bcf = withLastSampleDroppedFromHeader(asBcf(fixture("target.vcf")));
    HostInput host;
    const HostOutcome run = host.run({"--target=" + host.give("target.bcf", {bcf}),
                              "--reference=" + host.give("reference.vcf", {fixture("reference.vcf")}),
                              "--out=" + host.path("out.vcf")});
    EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
    // The message must name the record by number and position as well as both sample counts, so it
    // can be found in a binary file.
    EXPECT_EQ(linesContaining(run.err, "target.bcf: cannot read record 1 (20:1000226): it has 4 samples, but the "
                                       "header names 3 samples"),
              1)
        << run.err.toStdString();
    EXPECT_FALSE(QFile::exists(host.path("out.vcf")));
}

// Bases are case-free; an allele set in another ALT order is not matched by
// the worker, and the host says why.
TEST(HostInput, BasesMatchWhateverTheirCase)
{
    const QByteArray target = fixture("target.vcf");
    const QByteArray reference = fixture("reference.vcf");
    // Lower-cases REF and ALT, columns 3 and 4, and leaves the rest of the line as it is.
    const auto lower = [](const QByteArray& line) {
        return withField(withField(line, 3, fieldOf(line, 3).toLower()), 4, fieldOf(line, 4).toLower());
    };
    // The reference's record 9 is the target's record 3.
    const QByteArray position = fieldOf(dropHeaderLines(target, "#").split('\n').at(3), 1);
    // The reference marker gets G as a second ALT allele and the target record gets G as its
    // first. Both then list the same alleles, but allele 1 means a different base in each.
    const QByteArray triallelic = onRecord(reference, 9, [](const QByteArray& l) {
        return withField(l, 4, fieldOf(l, 4) + ",G");
    });
    const QByteArray reordered = onRecord(target, 3, [](const QByteArray& l) {
        return withField(l, 4, "G," + fieldOf(l, 4));
    });
    // Everything above relies on the two records lying at one position. If the fixture panels
    // change, this fails at once instead of leaving the cases to test something else.
    ASSERT_EQ(fieldOf(dropHeaderLines(reference, "#").split('\n').at(9), 1), position);
    // The 30 rows are the reference's markers, and phasing returns the target's 10. When the
    // reordered record is kept, it stands beside the reference marker at its position, which gives
    // 31 rows and one site that occurs twice.
    const struct
    {
        const char* name;
        QByteArray target, reference;
        QStringList extra;
        int rows;
        QByteArray warning; // empty: none
        int sitesTwice = 0;
    } cases[] = {
        {"every target base lower-case", editRecords(target, [&](int, const QByteArray& l) { return lower(l); }),
         reference, {}, 30, {}},
        {"one record lower-case, mismatches kept", onRecord(target, 5, lower), reference,
         {"--keeptargmismatches=true"}, 30, {}},
        {"lower-case reference, phasing", target,
         editRecords(reference, [&](int, const QByteArray& l) { return lower(l); }), {"--impute=false"}, 10, {}},
        {"ALT alleles in another order", reordered, triallelic, {}, 30,
         "1 target record has a reference marker's alleles in another order; imputeworker matches ALT alleles in "
         "the reference's order only"},
        {"ALT alleles in another order, mismatches kept", reordered, triallelic, {"--keeptargmismatches=true"}, 31,
         "1 target record kept unchanged has a reference marker's alleles in another order; the output holds it "
         "beside the reference marker's copy at its position",
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HostInput host;
        const HostOutcome run = host.run(QStringList{"--target=" + host.give("target.vcf", {c.target}),
                                             "--reference=" + host.give("reference.vcf", {c.reference}),
                                             "--out=" + host.path("out.vcf")}
                                 + c.extra);
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        if (c.warning.isEmpty())
            EXPECT_FALSE(run.err.contains("warning")) << run.err.toStdString();
        else
            EXPECT_EQ(linesContaining(run.err, c.warning), 1) << run.err.toStdString();
        VcfContent output;
        QString error;
        // A failed read is recorded and the loop goes on. An ASSERT would return from the test and
        // skip the remaining cases.
        if (!readVcf(host.path("out.vcf"), &output, &error)) {
            ADD_FAILURE() << error.toStdString();
            continue;
        }
        EXPECT_EQ(output.rows.size(), c.rows);
        QSet<QByteArray> sites;
        int twice = 0;
        for (const VcfRow& row : output.rows) {
            // Adds one when the site was seen in an earlier row. The lookup has to come before the
            // insert, or every row would count as a repeat.
            twice += sites.contains(row.chrom + ':' + QByteArray::number(row.pos));
            sites.insert(row.chrom + ':' + QByteArray::number(row.pos));
        }
        EXPECT_EQ(twice, c.sitesTwice);
    }
}

// Phasing against a reference returns the target's markers: no loss.
TEST(HostInput, PhasingWithAReferenceIsACleanRun)
{
    HostInput host;
    const HostOutcome run = host.run({"--target=" + host.give("target.vcf", {fixture("target.vcf")}),
                              "--reference=" + host.give("reference.vcf", {fixture("reference.vcf")}),
                              "--impute=false", "--strict", "--out=" + host.path("out.vcf")});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_FALSE(run.err.contains("warning")) << run.err.toStdString();
    EXPECT_EQ(run.summary.value("status").toString(), QString("ok"));
    // Sending 30 markers and getting 10 back is what phasing should do here, because the other 20
    // exist only in the reference. The host must not take the difference for lost markers and
    // warn.
    EXPECT_EQ(run.summary.value("markersSent").toInt(), 30);
    EXPECT_EQ(run.summary.value("markersReturned").toInt(), 10);
}

// An index beside the output describes the file it replaces.
TEST(HostInput, AnIndexOfTheOldOutputIsRemoved)
{
    for (const char* out : {"out.vcf.gz", "out.bcf"}) {
        SCOPED_TRACE(out);
        HostInput host;
        const QString output = host.path(out);
        // Both kinds of index are planted beside both output types, so neither may survive because
        // it is unusual for the format.
        writeFile(QFileInfo(output).path(), QString(out) + ".tbi", "old index");
        writeFile(QFileInfo(output).path(), QString(out) + ".csi", "old index");
        // This file has an index suffix but belongs to another name. It must remain, which shows
        // that only indexes of the output itself are removed and not every index in the directory.
        const QString unrelated = writeFile(QFileInfo(output).path(), "other.vcf.gz.tbi", "kept");
        const HostOutcome run = host.run({"--target=" + host.give("target.vcf", {fixture("target.vcf")}),
                                  "--impute=false", "--out=" + output});
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_TRUE(QFile::exists(output));
        EXPECT_FALSE(QFile::exists(output + ".tbi"));
        EXPECT_FALSE(QFile::exists(output + ".csi"));
        EXPECT_TRUE(QFile::exists(unrelated));
    }
}

// Pedigrees as users have them: parents who are not genotyped are unknown.
TEST(HostInput, PedigreeParentsWhoAreNotGenotypedAreUnknown)
{
    const QByteArray target = fixture("target.vcf");
    // In the #CHROM line the first nine columns are fixed, up to FORMAT, so the sample names start
    // at index 9.
    QList<QByteArray> samples = target.mid(target.indexOf("#CHROM")).split('\n').first().split('\t').mid(9);
    ASSERT_EQ(samples.size(), 4);
    const QByteArray a = samples[0], b = samples[1], c = samples[2], d = samples[3];
    // Each .fam line gives family, individual, father, mother, sex and phenotype, with 0 for an
    // unknown parent. In the second case dad and mom have lines of their own but are not in the
    // target, which makes the 2 individuals of the warning. %1 in a message stands for the path of
    // the pedigree file, which is known only once the case runs.
    const struct
    {
        const char* name;
        QByteArray fam;
        int exitCode;
        QByteArray message;
    } cases[] = {
        {"a trio", "f " + a + " " + b + " " + c + " 0 0\n", 0, {}},
        {"both parents not genotyped, with lines of their own",
         "f dad 0 0 1 0\nf mom 0 0 2 0\nf " + a + " dad mom 0 0\nf " + b + " 0 0 0 0\n", 0,
         "imputehost: warning: " + QByteArray("%1: 2 individuals it names are not in the target panel; taken as "
                                              "unknown parents")},
        {"one parent not genotyped", "f " + d + " " + a + " granny 0 0\n", 0,
         "%1: 1 individual it names is not in the target panel; taken as unknown parents"},
        {"unknown parents written as -9 and .", "f " + a + " -9 .\n", 0, {}},
        {"a child who is not genotyped", "f kid " + a + " " + b + " 0 0\n", 0,
         "%1: 1 individual it lists is not in the target panel; its line is left out"},
        {"one individual as both parents", "f " + b + " 0 0 0 0\nf " + a + " " + b + " " + b + " 0 0\n", 1,
         "%1: line 2: individual " + a + " has " + b + " as both father and mother"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HostInput host;
        const QString fam = host.give("family.fam", {c.fam});
        const HostOutcome run = host.run({"--target=" + host.give("target.vcf", {target}), "--impute=false",
                                  "--pedigree=" + fam, "--out=" + host.path("out.vcf")});
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
        // An empty message stands for a run without any warning, not for an unchecked one.
        if (c.message.isEmpty())
            EXPECT_FALSE(run.err.contains("warning")) << run.err.toStdString();
        else
            EXPECT_EQ(linesContaining(run.err, QString(c.message).arg(fam).toUtf8()), 1) << run.err.toStdString();
    }
}

// The messages a new user met about the inputs.
TEST(HostInput, WhatTheInputsShowIsToldOnceAndRight)
{
    const QByteArray target = fixture("target.vcf");
    const QByteArray reference = fixture("reference.vcf");
    // Five records get an ALT base that is neither their REF nor their ALT.
    const QByteArray mismatched = editRecords(target, [](int record, const QByteArray& l) {
        // The loop keeps the last base that differs from both REF and ALT. For REF A and ALT G it
        // takes C and then T, so T is used. With single-base alleles at least two candidates
        // remain, so the initial A is never what decides.
        QByteArray other = "A";
        for (const char* base : {"A", "C", "G", "T"})
            if (fieldOf(l, 3) != base && fieldOf(l, 4) != base)
                other = base;
        return record < 5 ? withField(l, 4, other) : l;
    });
    const QList<QByteArray> lines = dropHeaderLines(target, "#").split('\n');
    // Keeps the header, which ends where the first record begins, and then writes the first two
    // records in swapped order. The second one read then has the lower position.
    const QByteArray unsorted = target.left(target.indexOf(lines.at(0))) + lines.at(1) + '\n' + lines.at(0) + '\n';
    // A repeated record is used once, so the counts stay at 10 and 30 and do not become 11 or 31.
    // Five mismatched records kept unchanged come on top of the 30 reference markers, hence 35.
    // The case with both a contig and a tag undeclared expects one statement covering the two.
    const struct
    {
        const char* name;
        QByteArray target;
        bool withReference;
        QStringList extra;
        QString out;
        int exitCode;
        QByteArray message;
        int rows; // -1: not checked
    } cases[] = {
        {"unsorted records", unsorted, true, {}, "out.vcf", 1,
         "target.vcf: record 20:" + fieldOf(lines.at(0), 1) + ": its position is below " + fieldOf(lines.at(1), 1)
             + ", the position of the record before; records must be sorted by position",
         -1},
        {"a .vcf.bgz output", target, true, {}, "out.vcf.bgz", 1,
         "the name must end in .vcf, .vcf.gz or .bcf", -1},
        {"undeclared contig and INFO tag in one file",
         onRecord(dropHeaderLines(target, "##contig"), 2, [](const QByteArray& l) { return withField(l, 7, "XY=1"); }),
         true, {"--keeptargmismatches=true"}, "out.vcf", 0,
         "target.vcf: its header does not declare", 30},
        {"a target record twice, no reference", onRecord(target, 6, [](const QByteArray& l) { return l + '\n' + l; }),
         false, {}, "out.vcf", 0,
         "target.vcf: 1 record repeats the CHROM, POS, REF and ALT of a record before; only the first was used", 10},
        {"a target record twice, with a reference",
         onRecord(target, 6, [](const QByteArray& l) { return l + '\n' + l; }), true, {}, "out.vcf", 0,
         "target.vcf: 1 record repeats the CHROM, POS, REF and ALT of a record before; only the first was used", 30},
        {"mismatches kept", mismatched, true, {"--keeptargmismatches=true"}, "out.vcf", 0,
         "carried into the output (5 of them unchanged: 0 without a reference marker at their position, 5 with "
         "alleles that do not match the reference marker's), 0 not",
         35},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HostInput host;
        QStringList args = {"--target=" + host.give("target.vcf", {c.target}), "--out=" + host.path(c.out)};
        // Without a reference there is nothing to impute from, so those cases ask for phasing
        // only.
        args << (c.withReference ? "--reference=" + host.give("reference.vcf", {reference}) : "--impute=false");
        const HostOutcome run = host.run(args + c.extra);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
        // Warnings share one line: count what is told, not lines.
        EXPECT_EQ(run.err.count(c.message), 1) << run.err.toStdString();
        // The failing cases produce no output to read, so they end with the exit code and the
        // message.
        if (c.rows < 0)
            continue;
        VcfContent output;
        QString error;
        ASSERT_TRUE(readVcf(host.path(c.out), &output, &error)) << error.toStdString();
        EXPECT_EQ(output.rows.size(), c.rows);
    }
}

} // namespace
