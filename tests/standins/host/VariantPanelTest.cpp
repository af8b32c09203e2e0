#include "standins/host/VariantPanel.h"

#include <QFile>
#include <QTemporaryDir>

#include <htslib/vcf.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

// A BCF panel of samples s1 and s2 with one record 20:100 A/C whose GT
// values are stored as given: a BCF file can hold values VCF text cannot
// say. With a GT type, the GT field's type is replaced by it, values none.
bool writeBcf(const QString& path, const std::vector<int32_t>& gt, int gtType = -1)
{
    htsFile* file = hts_open(path.toLocal8Bit().constData(), "wbu");
    bcf_hdr_t* header = bcf_hdr_init("w");
    bcf_hdr_append(header, "##contig=<ID=20>");
    bcf_hdr_append(header, "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">");
    bcf_hdr_add_sample(header, "s1");
    bcf_hdr_add_sample(header, "s2");
    bool written = bcf_hdr_sync(header) == 0 && bcf_hdr_write(file, header) == 0;
    bcf1_t* record = bcf_init();
    record->rid = bcf_hdr_name2id(header, "20");
    record->pos = 99;
    bcf_update_alleles_str(header, record, "A,C");
    bcf_update_genotypes(header, record, gt.data(), int(gt.size()));
    written = written && bcf_write(file, header, record) == 0;
    const char gtKey = char(bcf_hdr_id2int(header, BCF_DT_ID, "GT"));
    bcf_destroy(record);
    bcf_hdr_destroy(header);
    written = hts_close(file) == 0 && written;
    if (!written || gtType < 0)
        return written;
    // The GT field: its key as one 8-bit integer, then two 8-bit values per sample.
    QFile bcf(path);
    if (!bcf.open(QIODevice::ReadWrite))
        return false;
    QByteArray bytes = bcf.readAll();
    const int at = bytes.lastIndexOf(QByteArray("\x11") + gtKey + "\x21");
    if (at < 0)
        return false;
    bytes[at + 2] = char(gtType);
    return bcf.seek(0) && bcf.write(bytes) == bytes.size();
}

}  // namespace

// Values a damaged BCF file can hold that name no allele, or that htslib
// would end the process on, are refused with the record named; none is sent
// on for the worker to refuse.
TEST(VariantPanel, DamagedBcfValuesAreRefusedByName)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("panel.bcf");
    const int32_t end = bcf_int32_vector_end;
    struct Case {
        const char* what;
        std::vector<int32_t> gt;
        QString message;
        int gtType = -1;
    };
    const QList<Case> cases = {
        {"below the missing code", {bcf_gt_phased(0), bcf_gt_phased(1), bcf_gt_unphased(0), -5},
         ": sample s2 names an allele the record does not have"},
        {"the integer missing value", {bcf_int32_missing, bcf_gt_unphased(0), bcf_gt_unphased(0),
                                       bcf_gt_unphased(1)},
         ": sample s1 names an allele the record does not have"},
        {"no value at all", {end, end, bcf_gt_unphased(0), bcf_gt_unphased(1)},
         ": sample s1 has an empty call; only diploid calls can be carried"},
        {"a GT field of no type", {bcf_gt_phased(0), bcf_gt_phased(1), bcf_gt_missing, bcf_gt_missing},
         ": GT field of unknown type 0", BCF_BT_NULL},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(writeBcf(path, c.gt, c.gtType)) << c.what;
        VariantPanel panel(path, VariantPanel::Target);
        QString error;
        ASSERT_TRUE(panel.open(&error)) << error.toStdString();
        HostRecord record;
        EXPECT_FALSE(panel.next(&record, &error)) << c.what;
        EXPECT_EQ(error.toStdString(), (path + ": record 20:100" + c.message).toStdString()) << c.what;
        EXPECT_TRUE(panel.atEnd()) << c.what;
    }
    // A proper record of the same file reads.
    ASSERT_TRUE(writeBcf(path, {bcf_gt_phased(0), bcf_gt_phased(1), bcf_gt_missing, bcf_gt_missing}));
    VariantPanel panel(path, VariantPanel::Target);
    QString error;
    ASSERT_TRUE(panel.open(&error));
    HostRecord record;
    ASSERT_TRUE(panel.next(&record, &error)) << error.toStdString();
    EXPECT_EQ(record.allele1, QVector<int>({0, -1}));
    EXPECT_EQ(record.allele2, QVector<int>({1, -1}));
    EXPECT_EQ(record.phased, QVector<bool>({true, false}));
}
