/*
 * Builds a VCF or BCF file through htslib in a temporary file that takes the output name only once
 * it is complete. Opening writes and flushes the header and remembers where it ends. Each record
 * then passes through one shared site step before its genotypes are added, reusing a single htslib
 * record and genotype buffer. If records brought in new contigs, the commit joins a fuller header
 * to the body already written, and then it renames. A failed commit or an early destruction ends
 * in discard(), which removes what is left.
 */
#include "standins/host/VcfOutput.h"

#include "standins/host/FilePaths.h"
#include "standins/host/InterruptWatch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <htslib/bgzf.h>
#include <htslib/hfile.h>
#include <htslib/vcf.h>

#include <cstdio>

// The full header is written beside the temporary output, under its name and this.
static QString headerSuffix()
{
    return ".header";
}

VcfOutput::VcfOutput(const QString& path) : m_path(path) {}

// After a successful commit the paths are empty and the handles null, so this removes nothing;
// without a commit it deletes the temporary file.
VcfOutput::~VcfOutput()
{
    discard();
}

QByteArray VcfOutput::modeFor(const QString& path)
{
    if (path.endsWith(".bcf"))
        return "wb";
    if (path.endsWith(".vcf.gz"))
        return "wz";
    if (path.endsWith(".vcf"))
        return "w";
    return QByteArray();
}

QStringList VcfOutput::staleIndexes(const QString& path)
{
    // The suffix is added to the whole name: out.vcf.gz gives out.vcf.gz.tbi and out.vcf.gz.csi.
    return {path + ".tbi", path + ".csi"};
}

// What was written so far, on disk: BGZF's flush leaves its bytes in the
// file handle's buffer.
static bool flushToDisk(htsFile* file)
{
    if (hts_flush(file) < 0)
        return false;
    // The file pointer is a union in htslib, so its bgzf member may be read only after the
    // compression has been checked.
    return file->format.compression != bgzf || hflush(file->fp.bgzf->fp) == 0;
}

static void addContigs(bcf_hdr_t* out, const bcf_hdr_t* in)
{
    for (int i = 0; i < in->nhrec; ++i) {
        bcf_hrec_t* hrec = in->hrec[i];
        if (hrec->type != BCF_HL_CTG)
            continue;
        const int key = bcf_hrec_find_key(hrec, "ID");
        // The first header to declare a contig wins: headers with 1, 2 and then 2, X give 1, 2, X.
        if (key < 0 || bcf_hdr_name2id(out, hrec->vals[key]) >= 0)
            continue;
        // The line is duplicated because the output header takes ownership of what it is given,
        // while the input header still frees its own.
        if (bcf_hdr_add_hrec(out, bcf_hrec_dup(hrec)) < 0 || bcf_hdr_sync(out) < 0)
            return;
    }
}

bool VcfOutput::open(const QList<const bcf_hdr_t*>& inputHeaders, const QList<QByteArray>& samples,
                     const Fields& fields, const QString& commandLine, QString* error)
{
    const QByteArray mode = modeFor(m_path);
    QTemporaryFile temp(hiddenBeside(m_path, ".XXXXXX.part", headerSuffix().size()));
    // The file must outlive this local object; from here on the commit's rename or discard()
    // disposes of it.
    temp.setAutoRemove(false);
    // The mode is tested first, so a name with an unknown ending creates no file.
    if (mode.isEmpty() || !temp.open()) {
        *error = mode.isEmpty()
            ? QString("output %1: the name must end in .vcf, .vcf.gz or .bcf").arg(m_path)
            : QString("cannot create a file in the directory of %1").arg(m_path);
        return false;
    }
    // On Linux, Qt may keep the file nameless until fileName() is called, so the name is asked for
    // before the close, and an empty one means failure.
    m_tempPath = temp.fileName();
    temp.close();
    if (m_tempPath.isEmpty()) {
        *error = QString("cannot create a file in the directory of %1").arg(m_path);
        return false;
    }
    // The temporary file is private; the result gets the usual permissions.
    QFile::setPermissions(m_tempPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                          | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    m_fields = fields;
    m_nSamples = samples.size();

    m_header = bcf_hdr_init("w");
    bcf_hdr_append(m_header, "##source=imputehost");
    // simplified() turns line breaks inside arguments into spaces; a line break would end the
    // header line early.
    bcf_hdr_append(m_header, ("##imputehostCommand=" + commandLine.simplified()).toUtf8().constData());
    for (const bcf_hdr_t* in : inputHeaders)
        if (in)
            addContigs(m_header, in);
    // htslib refuses to set a tag the header does not declare. write() sets IMP by the entry
    // alone, so this flag must be on whenever imputed entries can come.
    if (fields.imputedFlag)
        bcf_hdr_append(m_header, "##INFO=<ID=IMP,Number=0,Type=Flag,Description=\"Imputed marker: "
                                 "present in the reference panel only\">");
    if (fields.probabilities) {
        bcf_hdr_append(m_header, "##INFO=<ID=AR2,Number=1,Type=Float,Description=\"Squared "
                                 "correlation between called and expected alternate-allele count\">");
        bcf_hdr_append(m_header, "##INFO=<ID=DR2,Number=1,Type=Float,Description=\"Variance of the "
                                 "expected alternate-allele count over the variance of the count\">");
    }
    bcf_hdr_append(m_header, "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">");
    if (fields.probabilities)
        bcf_hdr_append(m_header, "##FORMAT=<ID=CGP,Number=1,Type=Float,Description=\"Probability "
                                 "of the called genotype\">");
    for (const QByteArray& sample : samples)
        bcf_hdr_add_sample(m_header, sample.constData());
    bcf_hdr_add_sample(m_header, nullptr);
    // The sync comes after the last contig, tag and sample, since it rebuilds the lookup arrays
    // that writing relies on.
    if (bcf_hdr_sync(m_header) < 0) {
        *error = QString("cannot build the output header");
        return false;
    }
    m_mode = mode;
    m_file = hts_open(QFile::encodeName(m_tempPath).constData(), mode.constData());
    // The body starts in a block of its own, so that a fuller header can be
    // put before it later.
    if (!m_file || bcf_hdr_write(m_file, m_header) < 0 || !flushToDisk(m_file)) {
        *error = QString("cannot write %1").arg(m_tempPath);
        return false;
    }
    // This size is the header's length only because everything was just flushed and no record has
    // been written yet.
    m_bodyOffset = QFileInfo(m_tempPath).size();
    m_record = bcf_init();
    m_gt.resize(2 * m_nSamples);
    m_prob.resize(m_nSamples);
    return true;
}

bool VcfOutput::writeRecord(const QByteArray& chrom, qint32 pos, const QByteArray& id,
                            const QList<QByteArray>& alleles, QString* error)
{
    // The record is reused, so the INFO and FORMAT values of the previous one must be dropped
    // first.
    bcf_clear(m_record);
    m_record->rid = bcf_hdr_name2id(m_header, chrom.constData());
    // A contig no input header declares; the header is written again with it
    // at the commit, since the inputs are read only once.
    if (m_record->rid < 0) {
        const QByteArray contig = "##contig=<ID=" + chrom + ">";
        // A new contig takes the next free number, so the numbers in BCF records already written
        // stay valid: after contigs 0 and 1 it becomes 2.
        if (bcf_hdr_append(m_header, contig.constData()) == 0 && bcf_hdr_sync(m_header) == 0) {
            m_contigsAdded = true;
            m_record->rid = bcf_hdr_name2id(m_header, chrom.constData());
        }
    }
    if (m_record->rid < 0) {
        *error = QString("output record %1:%2: chromosome %1 has no ##contig line in the input headers")
                     .arg(QString::fromUtf8(chrom)).arg(pos);
        return false;
    }
    // htslib counts positions from 0, so POS 1 is stored as 0.
    m_record->pos = pos - 1;
    bcf_float_set_missing(m_record->qual);
    // The id of the record read; none is ".".
    bcf_update_id(m_header, m_record, id.isEmpty() ? "." : id.constData());
    // These pointers borrow the bytes of alleles, which must stay unchanged until
    // bcf_update_alleles has copied them.
    QVector<const char*> texts;
    for (const QByteArray& allele : alleles)
        texts.append(allele.constData());
    if (texts.isEmpty()) {
        *error = QString("output record %1:%2 has no alleles").arg(QString::fromUtf8(chrom)).arg(pos);
        return false;
    }
    bcf_update_alleles(m_header, m_record, texts.data(), texts.size());
    return true;
}

// Encodes an allele as htslib does, (allele + 1) * 2 plus 1 when phased, with a negative allele as
// missing. Allele 1 gives 4, or 5 phased; a missing one gives 0, or 1 phased.
static int gtCode(int allele, bool phased)
{
    const int code = allele < 0 ? bcf_gt_missing : bcf_gt_unphased(allele);
    return phased ? code | 1 : code;
}

bool VcfOutput::write(const OutputWindow::Entry& entry, QString* error)
{
    if (!writeRecord(entry.chrom, entry.pos, entry.id, entry.alleles, error))
        return false;
    for (int s = 0; s < m_nSamples; ++s) {
        m_gt[2 * s] = gtCode(entry.allele1.value(s, -1), false);
        // The phase bit belongs to the second allele: alleles 0 and 1 become 2 and 5, written 0|1.
        // A sample beyond the end of the list reads as missing.
        m_gt[2 * s + 1] = gtCode(entry.allele2.value(s, -1), true);
    }
    bcf_update_genotypes(m_header, m_record, m_gt.data(), m_gt.size());
    if (entry.imputed)
        bcf_update_info_flag(m_header, m_record, "IMP", nullptr, 1);
    if (m_fields.probabilities) {
        const float r2 = float(entry.r2), dr2 = float(entry.varianceRatio);
        bcf_update_info_float(m_header, m_record, "AR2", &r2, 1);
        bcf_update_info_float(m_header, m_record, "DR2", &dr2, 1);
        for (int s = 0; s < m_nSamples; ++s)
            m_prob[s] = float(entry.probability.value(s));
        bcf_update_format_float(m_header, m_record, "CGP", m_prob.data(), m_prob.size());
    }
    if (bcf_write(m_file, m_header, m_record) < 0) {
        *error = QString("cannot write %1").arg(m_tempPath);
        return false;
    }
    // Counted only after the write succeeded. The total also takes in the records of
    // writeUnchanged(), so the imputed and unchanged counts are parts of it.
    ++m_written;
    if (entry.imputed)
        ++m_imputed;
    return true;
}

bool VcfOutput::writeUnchanged(const HostRecord& record, QString* error)
{
    if (!writeRecord(record.chrom, record.pos, record.id, record.alleles, error))
        return false;
    for (int s = 0; s < m_nSamples; ++s) {
        // The phase is kept per sample, so alleles 0 and 1 become 0|1 or 0/1 as read; a sample
        // without an entry counts as unphased.
        const bool phased = record.phased.value(s);
        m_gt[2 * s] = gtCode(record.allele1.value(s, -1), false);
        m_gt[2 * s + 1] = gtCode(record.allele2.value(s, -1), phased);
    }
    bcf_update_genotypes(m_header, m_record, m_gt.data(), m_gt.size());
    if (bcf_write(m_file, m_header, m_record) < 0) {
        *error = QString("cannot write %1").arg(m_tempPath);
        return false;
    }
    ++m_written;
    ++m_unchanged;
    return true;
}

// A failed hts_close() still releases the handle, so the pointer is cleared either way and a
// second call does nothing and returns true. A null error is allowed, as discard() passes one.
bool VcfOutput::closeFile(QString* error)
{
    bool ok = true;
    if (m_file && hts_close(m_file) != 0) {
        ok = false;
        if (error)
            *error = QString("cannot finish writing %1").arg(m_tempPath);
    }
    m_file = nullptr;
    return ok;
}

// Both pointers are cleared so that discard() can call this again after commit() already has.
void VcfOutput::freeHeader()
{
    if (m_record)
        bcf_destroy(m_record);
    m_record = nullptr;
    if (m_header)
        bcf_hdr_destroy(m_header);
    m_header = nullptr;
}

// The full header in a file of its own, without the end-of-file block a
// compressed file closes with, then the body's blocks as they were written.
bool VcfOutput::writeFullHeader(QString* error)
{
    *error = QString("cannot write %1").arg(m_headerPath);
    htsFile* file = hts_open(QFile::encodeName(m_headerPath).constData(), m_mode.constData());
    if (!file)
        return false;
    const bool written = bcf_hdr_write(file, m_header) >= 0 && flushToDisk(file);
    // Measured after the flush and before the close, which adds the 28-byte end-of-file block to a
    // compressed file. A header of 2000 bytes grows to 2028 and is cut back to 2000 below; the
    // copied body brings its own end block.
    const qint64 headerSize = QFileInfo(m_headerPath).size();
    if (hts_close(file) != 0 || !written)
        return false;
    QFile header(m_headerPath);
    QFile body(m_tempPath);
    if (!header.resize(headerSize) || !header.open(QIODevice::Append) || !body.open(QIODevice::ReadOnly)
        || !body.seek(m_bodyOffset))
        return false;
    while (!body.atEnd()) {
        const QByteArray part = body.read(1 << 20);
        // An empty read before the end is an error; stopping here also keeps the loop from running
        // forever.
        if (part.isEmpty() || header.write(part) != part.size())
            return false;
    }
    // QFile buffers its writes, so a full disk may show only at this flush, which must therefore
    // succeed before the rename replaces the only copy of the body.
    if (!header.flush() || body.error() != QFileDevice::NoError)
        return false;
    header.close();
    QFile::setPermissions(m_headerPath, QFile::permissions(m_tempPath));
    if (std::rename(QFile::encodeName(m_headerPath).constData(), QFile::encodeName(m_tempPath).constData()) != 0)
        return false;
    // The file now bears the temporary name, so discard() and the interrupt handling must no
    // longer refer to the old one.
    m_headerPath.clear();
    InterruptWatch::setHeaderFile(QString());
    error->clear();
    return true;
}

// An index beside the output describes the file it replaces.
bool VcfOutput::removeStaleIndexes(QString* error)
{
    for (const QString& index : staleIndexes(m_path)) {
        // A missing index is no error; only one that exists and cannot be removed stops the
        // commit.
        if (QFileInfo(index).isFile() && !QFile::remove(index)) {
            *error = QString("cannot remove %1, which the new output would make stale").arg(index);
            return false;
        }
    }
    return true;
}

// The order matters: the close completes the body before it is copied, the header is freed only
// after its last use, and old indexes go before the rename so that the new output never stands
// beside them.
bool VcfOutput::commit(QString* error)
{
    if (!closeFile(error)) {
        discard();
        return false;
    }
    if (m_contigsAdded) {
        m_headerPath = m_tempPath + headerSuffix();
        InterruptWatch::setHeaderFile(m_headerPath);
        if (!writeFullHeader(error)) {
            discard();
            return false;
        }
    }
    freeHeader();
    if (!removeStaleIndexes(error)) {
        discard();
        return false;
    }
    // std::rename replaces an existing output in one step, whereas QFile::rename refuses to
    // overwrite.
    if (std::rename(QFile::encodeName(m_tempPath).constData(), QFile::encodeName(m_path).constData()) != 0) {
        *error = QString("cannot rename %1 to %2").arg(m_tempPath, m_path);
        discard();
        return false;
    }
    // With the path cleared, a later discard() has no file to remove.
    m_tempPath.clear();
    return true;
}

// May be called at any stage and more than once, since each step leaves a null pointer or an empty
// path behind. The file is closed before it is removed.
void VcfOutput::discard()
{
    closeFile(nullptr);
    freeHeader();
    for (QString* path : {&m_tempPath, &m_headerPath}) {
        if (!path->isEmpty())
            QFile::remove(*path);
        path->clear();
    }
    InterruptWatch::setHeaderFile(QString());
}
