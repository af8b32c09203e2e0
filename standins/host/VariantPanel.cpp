/*
 * Reads a VCF or BCF panel through htslib, one record at a time, into HostRecord. open() has to
 * succeed first: it checks compression, format and end of file, then reads the header and the
 * sample names. next() runs each record through readRecord(), convert() and checkOrder(), in that
 * order, and skips those that repeat the alleles of an earlier record at the same position. The
 * first end or error finishes the panel, and an error string left empty is what marks a normal
 * end.
 */
#include "standins/host/VariantPanel.h"

#include "standins/host/FilePaths.h"

#include <QFile>

#include <htslib/bgzf.h>
#include <htslib/hfile.h>
#include <htslib/kseq.h>
#include <htslib/vcf.h>

#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <limits>
#include <unistd.h>

namespace {

// A list of what is accepted, so that a method not named here is refused too.
bool readableCompression(htsCompression compression)
{
    return compression == no_compression || compression == gzip || compression == bgzf;
}

QString compressionName(htsCompression compression)
{
    switch (compression) {
    case bzip2_compression: return "bzip2";
    case xz_compression: return "xz";
    case zstd_compression: return "zstd";
    case razf_compression: return "RAZF";
    default: return "an unknown method";
    }
}

} // namespace

VariantPanel::VariantPanel(const QString& path, Kind kind)
    : m_path(path), m_kind(kind)
{
}

VariantPanel::~VariantPanel()
{
    // htslib grows these two buffers with the C allocator, hence free().
    free(m_gt);
    free(m_line.s);
    // open() can stop at several points, so each handle may still be null.
    if (m_record)
        bcf_destroy(m_record);
    if (m_header)
        bcf_hdr_destroy(m_header);
    if (m_file)
        hts_close(m_file);
}

bool VariantPanel::open(QString* error)
{
    const QByteArray name = QFile::encodeName(m_path);
    const int fd = m_relay.readable(openInput(m_path));
    hFILE* input = fd >= 0 ? hdopen(fd, "r") : nullptr;
    // The descriptor passes to the hFILE and that to m_file. A step that fails leaves it with the
    // holder before, which has to be closed here and below; once m_file is set, the destructor
    // closes it.
    if (fd >= 0 && !input)
        close(fd);
    // Told by content, whatever the name: htslib opens some compressions it
    // cannot read and aborts inside them later.
    htsFormat detected;
    // Detection only peeks, so the bytes are still there for hts_hopen(). If it fails, the checks
    // below decide.
    if (input && hts_detect_format(input, &detected) == 0 && !readableCompression(detected.compression)) {
        hclose_abruptly(input);
        *error = QString("%1 is compressed with %2, which cannot be read; recompress it with bgzip")
                     .arg(m_path, compressionName(detected.compression));
        return false;
    }
    m_file = input ? hts_hopen(input, name.constData(), "r") : nullptr;
    if (input && !m_file)
        hclose_abruptly(input);
    if (!m_file) {
        *error = QString("cannot open %1").arg(m_path);
        return false;
    }
    // htslib opens alignment and other formats as well.
    const htsExactFormat format = hts_get_format(m_file)->format;
    if (format != vcf && format != bcf) {
        *error = QString("%1 is not a VCF or BCF file").arg(m_path);
        return false;
    }
    m_text = format == vcf;
    // A copy cut at a block boundary reads as a complete file; only the
    // end-of-file block tells. A pipe cannot be checked before its end.
    m_compressed = m_file->is_bgzf && m_file->format.compression != no_compression ? m_file->fp.bgzf : nullptr;
    // m_compressed is also set for plain gzip, which has no end-of-file block to look for.
    if (m_compressed && m_file->format.compression == bgzf) {
        const int eof = bgzf_check_EOF(m_compressed);
        if (eof == 0) {
            *error = badEnd(fd);
            return false;
        }
        // bgzf_check_EOF() gives 1 for a block found, but 2 for a stream that cannot seek and -1
        // for a failure. The last two leave the check to endBlockSeen().
        m_endUnchecked = eof != 1;
    }
    m_header = bcf_hdr_read(m_file);
    if (!m_header) {
        *error = QString("%1: cannot read the header%2")
                     .arg(m_path, m_compressed && m_compressed->errcode
                                      ? ": the compressed data is damaged or cut short" : "");
        return false;
    }
    const int n = bcf_hdr_nsamples(m_header);
    // convert() also relies on this, as it divides by the number of samples.
    if (n == 0) {
        *error = QString("%1 has no samples").arg(m_path);
        return false;
    }
    for (int s = 0; s < n; ++s)
        m_samples.append(QByteArray(m_header->samples[s]));
    m_record = bcf_init();
    return true;
}

QString VariantPanel::truncated() const
{
    return QString("%1 is truncated: it lacks the BGZF end-of-file block").arg(m_path);
}

// A file whose last bytes are no end-of-file block is cut short, unless the
// block stands before bytes that are no BGZF block: something was appended.
QString VariantPanel::badEnd(int fd) const
{
    static const char endBlock[28] = {'\x1f', '\x8b', 8, 4, 0, 0, 0, 0, 0, '\xff', 6, 0, 'B', 'C', 2, 0,
                                      0x1b, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    struct stat info;
    // Only a regular file has a size and can be read at an offset.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return truncated();
    // The tail only: a trailer longer than this is taken for a cut file.
    const qint64 size = info.st_size;
    const qint64 tail = qMin<qint64>(size, 1 << 16);
    QByteArray bytes(int(tail), '\0');
    // pread() leaves the file offset where it is. A short read proves nothing about a trailer, so
    // it gets the general message.
    if (pread(fd, bytes.data(), size_t(tail), off_t(size - tail)) != tail)
        return truncated();
    // The length is passed along because the block contains zero bytes, which would end a C
    // string. The last match counts, as an earlier one may lie inside the file.
    const int at = bytes.lastIndexOf(QByteArray::fromRawData(endBlock, sizeof endBlock));
    if (at < 0)
        return truncated();
    const QByteArray after = bytes.mid(at + int(sizeof endBlock));
    // Another gzip block begins here, so the stream went on and was cut later. Otherwise the rest
    // is foreign: 12 bytes of text after the block are reported as 12 bytes to remove.
    if (after.startsWith("\x1f\x8b"))
        return truncated();
    return QString("%1 has %2 bytes after its BGZF end-of-file block that are no BGZF data; remove them")
        .arg(m_path).arg(after.size());
}

// A plain gzip file cut short ends in an error, after the part of a line it held.
bool VariantPanel::streamIntact(QString* error) const
{
    // Uncompressed input has no BGZF state to ask.
    if (!m_compressed || !m_compressed->errcode)
        return true;
    // Read through a pipe, appended bytes show only here.
    if ((m_compressed->errcode & BGZF_ERR_HEADER) && m_compressed->last_block_eof) {
        *error = QString("%1 has bytes after its BGZF end-of-file block that are no BGZF data; remove them")
                     .arg(m_path);
        return false;
    }
    *error = QString("%1: cannot read past record %2: the compressed data is damaged or cut short")
                 .arg(m_path).arg(m_count);
    return false;
}

// At the end of a BGZF stream that could not be checked when it was opened.
bool VariantPanel::endBlockSeen(QString* error) const
{
    // Asked first, so that a failed read is not reported as a missing end-of-file block.
    if (m_relay.readFailed()) {
        *error = QString("%1: cannot read past record %2").arg(m_path).arg(m_count);
        return false;
    }
    // m_endUnchecked is set only where m_compressed is, so the pointer is not null when it is
    // read.
    if (!m_endUnchecked || m_compressed->last_block_eof)
        return true;
    *error = truncated();
    return false;
}

// pos counts from 1, as in the VCF text.
QString VariantPanel::where(const QByteArray& chrom, qint64 pos) const
{
    return QString("%1: record %2:%3").arg(m_path, QString::fromUtf8(chrom)).arg(pos);
}

bool VariantPanel::next(HostRecord* record, QString* error)
{
    // Goes round again only after a repeated record. Once m_atEnd is set, further calls return
    // false without reading.
    while (!m_atEnd) {
        // Each step needs the one before: convert() works on the record just read, checkOrder() on
        // the converted one.
        if (!readRecord(error) || !convert(record, error) || !checkOrder(*record, error)) {
            m_atEnd = true;
            // The error text decides between end and failure, so the caller must pass in an empty
            // string.
            m_failed = !error->isEmpty();
            return false;
        }
        // Repeated records count as well, so that the number in a message is the record's place in
        // the file.
        ++m_count;
        // Served twice, such a record would come back twice.
        if (repeatsLast(*record)) {
            ++m_duplicates;
            continue;
        }
        return true;
    }
    return false;
}

namespace {

// Several flags can be set at once; the first one tested gives the reason. With none set the
// general text is used.
QString reasonFor(int errcode)
{
    if (errcode & BCF_ERR_NCOLS)
        return "its columns do not match the header";
    if (errcode & BCF_ERR_CTG_INVALID)
        return "its CHROM is not a valid contig name";
    if (errcode & BCF_ERR_TAG_INVALID)
        return "a FILTER, INFO or FORMAT tag is not valid";
    if (errcode & BCF_ERR_CHAR)
        return "it holds a character htslib does not accept";
    if (errcode & BCF_ERR_LIMITS)
        return "a value is beyond what htslib can hold";
    return "htslib cannot parse it";
}

// For columns 20, 500 and rs1, index 1 gives 500. A line with too few columns gives a null array,
// which readRecord() and checkLine() test for.
QByteArray field(const QByteArray& line, int index)
{
    int start = 0;
    for (int i = 0; i < index; ++i) {
        start = line.indexOf('\t', start);
        if (start < 0)
            return QByteArray();
        ++start;
    }
    const int end = line.indexOf('\t', start);
    return line.mid(start, end < 0 ? -1 : end - start);
}

// Looks at the digits without converting them, so a long number cannot overflow here: 007 passes,
// while 0, 000 and an empty text do not. Whether the value fits is left to convert().
bool isPositiveInteger(const QByteArray& text)
{
    bool nonZero = false;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        nonZero = nonZero || c != '0';
    }
    return nonZero;
}

} // namespace

// False at the end (error untouched) or when the record cannot be read.
bool VariantPanel::readRecord(QString* error)
{
    // Taken before parsing, so that header lines htslib adds for this record can be told from the
    // earlier ones.
    const int headerLines = m_header->nhrec;
    int status;
    if (m_text) {
        // Line by line, so that a refused record can be named from its text.
        status = hts_getline(m_file, KS_SEP_LINE, &m_line);
        // Asked before the status, because a damaged stream may still hand over part of a line,
        // which would then be parsed as a record.
        if (!streamIntact(error))
            return false;
        if (status == -1) {
            // The result is not needed: false is returned either way, and the error, set or left
            // alone, tells a bad end from a normal one.
            endBlockSeen(error);
            return false;
        }
        if (status < -1) {
            *error = QString("%1: cannot read past record %2").arg(m_path).arg(m_count);
            return false;
        }
        // Named before parsing, which cuts the line up in place.
        const QByteArray line = QByteArray::fromRawData(m_line.s, int(m_line.l));
        const QByteArray pos = field(line, 1);
        // Gives 20:500, or the first 40 bytes in quotes if there is no POS column. This is a copy
        // of its own, needed by unreadable() after vcf_parse() has changed the line.
        m_lineSite = pos.isNull() ? "line \"" + line.left(40) + "\"" : field(line, 0) + ":" + pos;
        if (!checkLine(line, pos, error))
            return false;
        status = vcf_parse(&m_line, m_header, m_record);
    } else {
        status = bcf_read(m_file, m_header, m_record);
        if (!streamIntact(error))
            return false;
        if (status == -1) {
            endBlockSeen(error);
            return false;
        }
        // The text reader counts columns; a BCF record carries its own count.
        if (status == 0 && m_record->n_sample != uint32_t(m_samples.size())) {
            *error = unreadable(QString("it has %1 samples, but the header names %2 samples")
                                    .arg(m_record->n_sample).arg(m_samples.size()));
            return false;
        }
    }
    // What the header does not declare htslib declares as it reads; only
    // other findings make a record unreadable.
    const int tolerated = BCF_ERR_CTG_UNDEF | BCF_ERR_TAG_UNDEF;
    // errcode is a set of flags. An undeclared INFO tag alone leaves nothing after the mask and
    // the record is kept; any other flag beside it refuses the record.
    if (status < 0 || (m_record->errcode & ~tolerated)) {
        *error = unreadable(reasonFor(m_record->errcode));
        return false;
    }
    noteDeclaredAfterwards(headerLines);
    return true;
}

bool VariantPanel::checkLine(const QByteArray& line, const QByteArray& pos, QString* error) const
{
    // A line without a POS column goes on to the column count, which refuses it.
    if (!pos.isNull() && !isPositiveInteger(pos)) {
        *error = unreadable(QString("POS %1 is not a positive integer").arg(QString::fromUtf8(pos)));
        return false;
    }
    const int columns = line.count('\t') + 1;
    // Nine fixed columns up to FORMAT, then one per sample: 3 samples need 12 columns. A line of
    // 11 is reported as having 2 sample columns, one of 9 or fewer by its total.
    const int expected = 9 + m_samples.size();
    if (columns != expected) {
        *error = unreadable(columns > 9 ? QString("it has %1 sample columns, but the header names %2 samples")
                                              .arg(columns - 9).arg(m_samples.size())
                                        : QString("it has %1 columns, but a record of %2 samples has %3")
                                              .arg(columns).arg(m_samples.size()).arg(expected));
        return false;
    }
    return true;
}

QString VariantPanel::unreadable(const QString& reason) const
{
    QString record;
    // A BCF record has no text to quote. Its contig index is compared with the header before the
    // name is looked up, since an unreadable record may hold a bad one.
    if (m_text) {
        record = QString::fromUtf8(m_lineSite);
    } else if (m_record->rid >= 0 && m_record->rid < m_header->n[BCF_DT_CTG]) {
        record = QString("%1:%2").arg(bcf_seqname(m_header, m_record)).arg(qint64(m_record->pos) + 1);
    } else {
        record = "no valid CHROM";
    }
    // m_count covers the records accepted so far, so the one being refused is the next.
    return QString("%1: cannot read record %2 (%3): %4").arg(m_path).arg(m_count + 1).arg(record, reason);
}

void VariantPanel::noteDeclaredAfterwards(int headerLinesBefore)
{
    // New header lines are appended, so all from this index on came with the record just read.
    for (int i = headerLinesBefore; i < m_header->nhrec; ++i) {
        const bcf_hrec_t* hrec = m_header->hrec[i];
        const int key = bcf_hrec_find_key(const_cast<bcf_hrec_t*>(hrec), "ID");
        // Without an ID there is nothing to name in the warning.
        if (key < 0)
            continue;
        const char* kind = hrec->type == BCF_HL_CTG    ? "contig "
                           : hrec->type == BCF_HL_INFO ? "INFO/"
                           : hrec->type == BCF_HL_FMT  ? "FORMAT/"
                           : hrec->type == BCF_HL_FLT  ? "FILTER/"
                                                       : "";
        const QString name = kind + QString::fromUtf8(hrec->vals[key]);
        // Kept in the order first met, each name once.
        if (!m_undeclared.contains(name))
            m_undeclared.append(name);
    }
}

QString VariantPanel::undeclaredWarning() const
{
    if (m_undeclared.isEmpty())
        return QString();
    const int shown = 8;
    QString names = QStringList(m_undeclared.mid(0, shown)).join(", ");
    // With 10 names, 8 are shown, followed by "and 2 more".
    if (m_undeclared.size() > shown)
        names += QString(" and %1 more").arg(m_undeclared.size() - shown);
    return QString("%1: its header does not declare %2; the file is read as htslib reads it").arg(m_path, names);
}

bool VariantPanel::repeatsLast(const HostRecord& record)
{
    // Records of one position follow each other: checkOrder saw to that.
    if (record.pos != m_sitePos || record.chrom != m_siteChrom) {
        m_siteChrom = record.chrom;
        m_sitePos = record.pos;
        // A new position starts its own list, so the list stays as short as the records at one
        // position.
        m_allelesAtSite = {record.alleles};
        return false;
    }
    // Only the alleles, in their order, make a repeat; ID and calls are not compared. convert()
    // has upper-cased them, so a>g repeats A>G.
    if (m_allelesAtSite.contains(record.alleles))
        return true;
    m_allelesAtSite.append(record.alleles);
    return false;
}

// Covers bracketed names, breakends, the * allele and a bare dot. A VCF record whose ALT is a dot
// is not caught: htslib gives it the REF alone.
static bool isSymbolic(const char* allele)
{
    const QByteArray text(allele);
    return text.startsWith('<') || text.contains('[') || text.contains(']') || text == "*"
        || text == ".";
}

bool VariantPanel::convert(HostRecord* record, QString* error)
{
    // ID and alleles can be read only after this. The FORMAT fields are the costly part and are
    // left packed when only sites are wanted.
    bcf_unpack(m_record, m_sitesOnly ? BCF_UN_STR : BCF_UN_STR | BCF_UN_FMT);
    record->chrom = QByteArray(bcf_seqname(m_header, m_record));
    // htslib counts positions from 0.
    const qint64 pos = qint64(m_record->pos) + 1;
    // The text path has refused such a POS in checkLine(); a BCF record is first checked here.
    if (pos < 1) {
        *error = where(record->chrom, pos) + ": POS is not a positive integer";
        return false;
    }
    // htslib positions have 64 bits, the record's only 32.
    if (pos > std::numeric_limits<qint32>::max()) {
        *error = where(record->chrom, pos) + ": position too large";
        return false;
    }
    record->pos = qint32(pos);
    const QByteArray id(m_record->d.id);
    record->id = id == "." ? QByteArray() : id;
    record->alleles.clear();
    const int nAlleles = m_record->n_allele;
    for (int a = 0; a < nAlleles; ++a) {
        if (isSymbolic(m_record->d.allele[a])) {
            *error = where(record->chrom, pos)
                + QString(": symbolic allele %1 cannot be carried").arg(m_record->d.allele[a]);
            return false;
        }
        // Bases are case-free; the worker compares bytes.
        record->alleles.append(QByteArray(m_record->d.allele[a]).toUpper());
    }
    // The call vectors are left as the caller passed them.
    if (m_sitesOnly)
        return true;
    const int nSamples = m_samples.size();
    // htslib ends the process on a GT field of a type it cannot read as
    // integers, which a damaged BCF file can give.
    const bcf_fmt_t* gtField = bcf_get_fmt(m_header, m_record, "GT");
    if (gtField && gtField->type != BCF_BT_INT8 && gtField->type != BCF_BT_INT16
        && gtField->type != BCF_BT_INT32) {
        *error = where(record->chrom, pos) + QString(": GT field of unknown type %1").arg(gtField->type);
        return false;
    }
    // m_gt is kept between records and grown by htslib when needed.
    const int total = bcf_get_genotypes(m_header, m_record, &m_gt, &m_gtSize);
    if (total <= 0) {
        *error = where(record->chrom, pos) + ": no GT field";
        return false;
    }
    // The widest call of the record sets the stride: 6 values for 3 samples give 2. Shorter calls
    // are filled up with the vector end value, which the loop below stops at.
    const int ploidy = total / nSamples;
    record->allele1.resize(nSamples);
    record->allele2.resize(nSamples);
    record->phased.resize(nSamples);
    for (int s = 0; s < nSamples; ++s) {
        const int* gt = m_gt + s * ploidy;
        int present = 0;
        while (present < ploidy && gt[present] != bcf_int32_vector_end)
            ++present;
        // Named only in a message: a string per sample and record cost more than the call.
        const auto sample = [this, s]() { return QString::fromUtf8(m_samples.at(s)); };
        // A single dot is taken as a missing diploid call, not refused as haploid.
        if (present == 1 && bcf_gt_is_missing(gt[0])) {
            record->allele1[s] = record->allele2[s] = -1;
            record->phased[s] = false;
        } else if (present != 2) {
            const char* call = present == 0 ? "an empty" : present == 1 ? "a haploid" : "a polyploid";
            *error = where(record->chrom, pos)
                + QString(": sample %1 has %2 call; only diploid calls can be carried").arg(sample(), call);
            return false;
        } else {
            // htslib stores an allele as its index plus one, shifted left by one, with the phase
            // in the low bit. The second value of 0|1 is 5, which decodes to allele 1, phased.
            const int a1 = bcf_gt_is_missing(gt[0]) ? -1 : bcf_gt_allele(gt[0]);
            const int a2 = bcf_gt_is_missing(gt[1]) ? -1 : bcf_gt_allele(gt[1]);
            // A BCF file can hold codes below the missing one; they name no allele.
            if (a1 < -1 || a2 < -1 || a1 >= nAlleles || a2 >= nAlleles) {
                *error = where(record->chrom, pos)
                    + QString(": sample %1 names an allele the record does not have").arg(sample());
                return false;
            }
            record->allele1[s] = a1;
            record->allele2[s] = a2;
            // Once set it stays set, for the whole panel.
            m_anyCall = m_anyCall || a1 >= 0 || a2 >= 0;
            // The phase flag sits on the allele after the separator, hence the second value.
            record->phased[s] = bcf_gt_is_phased(gt[1]);
        }
        if (m_kind == Reference) {
            if (record->allele1[s] < 0 || record->allele2[s] < 0) {
                *error = where(record->chrom, pos)
                    + QString(": sample %1 has a missing allele; the reference panel must be complete")
                          .arg(sample());
                return false;
            }
            // An unphased 1/1 passes, since both haplotypes carry the same allele; 0/1 does not.
            if (!record->phased[s] && record->allele1[s] != record->allele2[s]) {
                *error = where(record->chrom, pos)
                    + QString(": sample %1 is unphased; the reference panel must be phased").arg(sample());
                return false;
            }
        }
    }
    return true;
}

bool VariantPanel::checkOrder(const HostRecord& record, QString* error)
{
    if (record.chrom != m_lastChrom) {
        // Chromosomes may come in any order but not return: 20, 3, 20 fails at the third.
        if (m_finishedChroms.contains(record.chrom)) {
            *error = where(record.chrom, record.pos)
                + QString(": chromosome %1 appears again after another chromosome; records must be grouped by chromosome")
                      .arg(QString::fromUtf8(record.chrom));
            return false;
        }
        if (!m_lastChrom.isNull())
            m_finishedChroms.insert(m_lastChrom);
        m_lastChrom = record.chrom;
        // Positions start over with each chromosome, and any valid one is above -1.
        m_lastPos = -1;
    }
    // An equal position passes, as several records can share one.
    if (record.pos < m_lastPos) {
        *error = where(record.chrom, record.pos)
            + QString(": its position is below %1, the position of the record before; records must be sorted "
                      "by position")
                  .arg(m_lastPos);
        return false;
    }
    m_lastPos = record.pos;
    return true;
}
