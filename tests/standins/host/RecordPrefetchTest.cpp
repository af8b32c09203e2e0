#include "standins/host/HostPayloads.h"
#include "standins/host/RecordPrefetch.h"
#include "standins/host/VariantPanel.h"
#include "tests/standins/host/HostTestSupport.h"

#include <QDataStream>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

HostRecord record(const QByteArray& id, QList<QByteArray> alleles, QVector<int> a1, QVector<int> a2,
                  QVector<bool> phased)
{
    HostRecord r;
    r.chrom = "20";
    r.pos = 1234567;
    r.id = id;
    r.alleles = alleles;
    r.allele1 = a1;
    r.allele2 = a2;
    r.phased = phased;
    return r;
}

// The worker reads records payloads with QDataStream: the direct encoding
// must give its bytes, null and empty names and missing alleles included.
TEST(RecordsPayload, GivesTheBytesOfQDataStream)
{
    const QList<HostRecord> records = {
        record("rs1", {"A", "C"}, {0, 1, -1}, {1, 1, -1}, {true, false, false}),
        record(QByteArray(), {"AT", "A", "ATT"}, {2, 0, 1}, {0, 0, 2}, {true, true, true}),
        record(QByteArray(""), {"G", ""}, {}, {}, {}),
    };
    for (int n = 0; n <= records.size(); ++n) {
        QByteArray expected;
        QDataStream stream(&expected, QIODevice::WriteOnly);
        stream.setByteOrder(QDataStream::LittleEndian);
        stream << qint32(n);
        for (int i = 0; i < n; ++i) {
            const HostRecord& r = records.at(i);
            stream << r.chrom << r.pos << r.id << r.alleles << r.allele1 << r.allele2 << r.phased;
        }
        EXPECT_EQ(encodeRecords(records.mid(0, n)).toHex(), expected.toHex()) << n << " records";
    }
    // A builder starts over after each payload.
    RecordsPayload payload;
    payload.append(records.at(0));
    payload.take();
    payload.append(records.at(1));
    EXPECT_EQ(payload.take(), encodeRecords({records.at(1)}));
}

QByteArray vcf(const QList<int>& positions)
{
    QByteArray text = "##fileformat=VCFv4.2\n##contig=<ID=20>\n"
                      "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
                      "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\ts1\ts2\n";
    for (int pos : positions)
        text += "20\t" + QByteArray::number(pos) + "\t.\tA\tC\t.\tPASS\t.\tGT\t0|1\t1|1\n";
    return text;
}

// Batches come in file order, each the payload of its records; a read error
// comes with the batch it ends, and nothing follows the end but empty batches.
TEST(RecordPrefetch, ServesBatchesInOrderThenTheErrorThenEmptyBatches)
{
    QTemporaryDir dir;
    const struct
    {
        QList<int> positions;
        QList<int> batchSizes; // records per batch until the end or the error
        bool fails;
    } cases[] = {
        {{10, 20, 30, 40, 50}, {2, 2, 1, 0}, false},
        {{10, 20, 30, 40}, {2, 2, 0}, false},
        {{10, 20, 30, 25, 50}, {2, 1}, true}, // 25 is out of order
        {{}, {0}, false},
    };
    for (const auto& c : cases) {
        const QString path = writeFile(dir.path(), "panel.vcf", vcf(c.positions));
        VariantPanel panel(path, VariantPanel::Target);
        QString error;
        ASSERT_TRUE(panel.open(&error)) << error.toStdString();
        RecordPrefetch prefetch(&panel, 2);
        int served = 0;
        for (int i = 0; i < c.batchSizes.size(); ++i) {
            const RecordPrefetch::Batch batch = prefetch.take();
            ASSERT_EQ(batch.sites.size(), c.batchSizes.at(i)) << "batch " << i;
            const bool last = i + 1 == c.batchSizes.size();
            EXPECT_EQ(!batch.error.isEmpty(), c.fails && last) << batch.error.toStdString();
            QList<HostRecord> records;
            for (int r = 0; r < batch.sites.size(); ++r) {
                EXPECT_EQ(batch.sites.at(r).pos, c.positions.at(served + r));
                EXPECT_TRUE(batch.sites.at(r).allele1.isEmpty()); // sites carry no genotypes
                HostRecord full = batch.sites.at(r);
                full.allele1 = {0, 1};
                full.allele2 = {1, 1};
                full.phased = {true, true};
                records.append(full);
            }
            EXPECT_EQ(batch.payload, encodeRecords(records));
            served += batch.sites.size();
        }
        for (int again = 0; again < 2; ++again) {
            const RecordPrefetch::Batch batch = prefetch.take();
            EXPECT_TRUE(batch.sites.isEmpty() && batch.error.isEmpty());
            EXPECT_EQ(batch.payload, encodeRecords({}));
        }
    }
}

// The session may end before the worker asked for a record, or in the middle.
TEST(RecordPrefetch, StopsWhetherStartedOrNot)
{
    QTemporaryDir dir;
    const QString path = writeFile(dir.path(), "panel.vcf", vcf({10, 20, 30, 40, 50, 60}));
    VariantPanel panel(path, VariantPanel::Target);
    QString error;
    ASSERT_TRUE(panel.open(&error));
    {
        RecordPrefetch unused(&panel, 2);
    }
    RecordPrefetch prefetch(&panel, 2);
    EXPECT_EQ(prefetch.take().sites.size(), 2);
    prefetch.stop();
    EXPECT_LE(panel.recordsRead(), 4); // one batch read ahead at most
}

}  // namespace
