#include "standins/host/VariantPanel.h"

#include <htslib/vcf.h>

#include <cstdlib>
#include <limits>

VariantPanel::VariantPanel(const QString& path, Kind kind)
    : m_path(path), m_kind(kind)
{
}

VariantPanel::~VariantPanel()
{
    free(m_gt);
    if (m_record)
        bcf_destroy(m_record);
    if (m_header)
        bcf_hdr_destroy(m_header);
    if (m_file)
        hts_close(m_file);
}

bool VariantPanel::open(QString* error)
{
    m_file = hts_open(m_path.toLocal8Bit().constData(), "r");
    if (!m_file) {
        *error = QString("cannot open %1").arg(m_path);
        return false;
    }
    const htsExactFormat format = hts_get_format(m_file)->format;
    if (format != vcf && format != bcf) {
        *error = QString("%1 is not a VCF or BCF file").arg(m_path);
        return false;
    }
    m_header = bcf_hdr_read(m_file);
    if (!m_header) {
        *error = QString("%1: cannot read the header").arg(m_path);
        return false;
    }
    const int n = bcf_hdr_nsamples(m_header);
    if (n == 0) {
        *error = QString("%1 has no samples").arg(m_path);
        return false;
    }
    for (int s = 0; s < n; ++s)
        m_samples.append(QByteArray(m_header->samples[s]));
    m_record = bcf_init();
    return true;
}

QString VariantPanel::where(const QByteArray& chrom, qint64 pos) const
{
    return QString("%1: record %2:%3").arg(m_path, QString::fromUtf8(chrom)).arg(pos);
}

bool VariantPanel::next(HostRecord* record, QString* error)
{
    if (m_atEnd)
        return false;
    const int status = bcf_read(m_file, m_header, m_record);
    if (status == -1) {
        m_atEnd = true;
        return false;
    }
    if (status < -1 || m_record->errcode) {
        m_atEnd = true;
        *error = QString("%1: cannot read record %2").arg(m_path).arg(m_count + 1);
        return false;
    }
    if (!convert(record, error) || !checkOrder(*record, error)) {
        m_atEnd = true;
        return false;
    }
    ++m_count;
    return true;
}

static bool isSymbolic(const char* allele)
{
    const QByteArray text(allele);
    return text.startsWith('<') || text.contains('[') || text.contains(']') || text == "*"
        || text == ".";
}

bool VariantPanel::convert(HostRecord* record, QString* error)
{
    bcf_unpack(m_record, m_sitesOnly ? BCF_UN_STR : BCF_UN_STR | BCF_UN_FMT);
    record->chrom = QByteArray(bcf_seqname(m_header, m_record));
    const qint64 pos = qint64(m_record->pos) + 1;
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
        record->alleles.append(QByteArray(m_record->d.allele[a]));
    }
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
    const int total = bcf_get_genotypes(m_header, m_record, &m_gt, &m_gtSize);
    if (total <= 0) {
        *error = where(record->chrom, pos) + ": no GT field";
        return false;
    }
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
        if (present == 1 && bcf_gt_is_missing(gt[0])) {
            record->allele1[s] = record->allele2[s] = -1;
            record->phased[s] = false;
        } else if (present != 2) {
            const char* call = present == 0 ? "an empty" : present == 1 ? "a haploid" : "a polyploid";
            *error = where(record->chrom, pos)
                + QString(": sample %1 has %2 call; only diploid calls can be carried").arg(sample(), call);
            return false;
        } else {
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
            record->phased[s] = bcf_gt_is_phased(gt[1]);
        }
        if (m_kind == Reference) {
            if (record->allele1[s] < 0 || record->allele2[s] < 0) {
                *error = where(record->chrom, pos)
                    + QString(": sample %1 has a missing allele; the reference panel must be complete")
                          .arg(sample());
                return false;
            }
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
        if (m_finishedChroms.contains(record.chrom)) {
            *error = where(record.chrom, record.pos)
                + QString(": chromosome %1 appears again after another chromosome; records must be grouped by chromosome")
                      .arg(QString::fromUtf8(record.chrom));
            return false;
        }
        if (!m_lastChrom.isNull())
            m_finishedChroms.insert(m_lastChrom);
        m_lastChrom = record.chrom;
        m_lastPos = -1;
    }
    if (record.pos < m_lastPos) {
        *error = where(record.chrom, record.pos)
            + QString(": position comes after %1; records must be sorted by position").arg(m_lastPos);
        return false;
    }
    m_lastPos = record.pos;
    return true;
}
