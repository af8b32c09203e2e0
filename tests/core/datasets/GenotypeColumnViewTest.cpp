#include "core/datasets/DataView.h"
#include "core/datasets/DsfDataSet.h"
#include "core/datasets/GenotypeColumnView.h"
#include "DsfFixtures.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <memory>

namespace {

QVector<QByteArray> repeat(std::initializer_list<std::pair<const char*, int>> runs)
{
    QVector<QByteArray> out;
    for (const auto& run : runs)
        for (int i = 0; i < run.second; ++i)
            out.append(run.first);
    return out;
}

// One genotype column per case, all of one row count.
class GenotypeColumnViewTest : public ::testing::Test
{
protected:
    void open(const QVector<QVector<QByteArray>>& columns)
    {
        const int rows = columns[0].size();
        const QString file = writeDsfFixture(dir.filePath("g.dsf"), rows, [&](DsfWriter& w) {
            for (int c = 0; c < columns.size(); ++c)
                w.writeCategoricalColumn("g" + QByteArray::number(c), columns[c], 1);
        });
        ASSERT_FALSE(file.isEmpty());
        QString error;
        set.reset(openDsfDataSet("d", file, &error));
        ASSERT_TRUE(set && set->open());
        view.setDataSet(set.get());
    }
    void TearDown() override
    {
        view = DataView();
        if (set)
            set->close();
        closeAllDsfFiles();
    }
    static QVector<std::pair<int, int>> codes(const GenotypeColumnView& g)
    {
        QVector<std::pair<int, int>> out;
        for (int r = 0; r < g.rowCount; ++r) {
            int a = 0, b = 0;
            g.alleleCodes(r, &a, &b);
            out.append({a, b});
        }
        return out;
    }

    QTemporaryDir dir;
    std::unique_ptr<DsfDataSet> set;
    DataView view;
};

TEST_F(GenotypeColumnViewTest, AllelesAndCodes)
{
    open({{"A_G", "G_G", "?_?", "A_G"}, {"A_?", "A_?", "C_C", "C_C"}, {"A_G", "A_T", "C_G", "C_G"},
          {"A", "A", "A", "A"}});
    GenotypeColumnView g(view, 0);
    EXPECT_EQ(g.alleles, (QVector<QByteArray>{"A", "G"}));
    EXPECT_EQ(g.firstAllele, (QVector<int>{0, 1, -1}));
    EXPECT_EQ(g.secondAllele, (QVector<int>{1, 1, -1}));
    EXPECT_TRUE(g.valid);
    EXPECT_FALSE(g.multiAllelic);
    EXPECT_EQ(codes(g), (QVector<std::pair<int, int>>{{1, 2}, {2, 2}, {0, 0}, {1, 2}}));
    EXPECT_TRUE(g.isMissing(2));
    EXPECT_EQ(g.alleleIndexSum(1), 2);
    EXPECT_EQ(g.nonReferenceCount(0), 1);

    GenotypeColumnView half(view, 1);
    EXPECT_EQ(half.alleles, (QVector<QByteArray>{"A", "C"}));
    EXPECT_EQ(codes(half)[0], (std::pair<int, int>{0, 0}));
    EXPECT_TRUE(half.isMissing(0));

    GenotypeColumnView multi(view, 2);
    EXPECT_EQ(multi.alleles, (QVector<QByteArray>{"A", "G", "T", "C"}));
    EXPECT_TRUE(multi.multiAllelic);

    GenotypeColumnView plain(view, 3);
    EXPECT_EQ(plain.alleles, (QVector<QByteArray>{"", "A"}));

    // Only categories that some row has contribute; a row the data set
    // lacks has no alleles.
    DataView rows = view;
    rows.selectRows({1, 2, -1});
    GenotypeColumnView some(rows, 0);
    EXPECT_EQ(some.alleles, (QVector<QByteArray>{"G"}));
    int a = 5, b = 5;
    some.alleleIndexes(2, &a, &b);
    EXPECT_EQ(a, -1);
    EXPECT_EQ(b, -1);
    EXPECT_EQ(codes(some)[2], (std::pair<int, int>{0, 0}));
    EXPECT_TRUE(some.isMissing(2));
}

TEST_F(GenotypeColumnViewTest, MajorAndMinorAlleles)
{
    // Counts: A3/G5, A4/G4, A4/C4/G1 (via heterozygotes), monomorphic A.
    open({repeat({{"A_G", 3}, {"G_G", 1}, {"?_?", 4}}), repeat({{"A_G", 4}, {"?_?", 4}}),
          repeat({{"A_C", 4}, {"G_?", 1}, {"G_G", 1}, {"?_?", 2}}).mid(0, 8), repeat({{"A_A", 8}})});
    MajorAlleleView first(view, 0);
    first.chooseMajorAllele();
    EXPECT_EQ(first.alleles[first.majorAllele], "G");
    double frequency = 0;
    QByteArray minor;
    ASSERT_TRUE(first.minorAllele(&frequency, &minor));
    EXPECT_EQ(minor, "A");
    EXPECT_DOUBLE_EQ(frequency, 0.375);
    first.classifyCategories();
    EXPECT_EQ(first.genotypeClass(0), 1);
    EXPECT_EQ(first.genotypeClass(3), 0);
    EXPECT_EQ(first.genotypeClass(4), 3);

    MajorAlleleView tie(view, 1);
    tie.chooseMajorAllele();
    EXPECT_EQ(tie.alleles[tie.majorAllele], "A");

    MajorAlleleView three(view, 2);
    three.chooseMajorAllele();
    EXPECT_EQ(three.alleleCounts, (QVector<int>{4, 4, 2}));
    EXPECT_EQ(three.alleles[three.majorAllele], "C");

    MajorAlleleView mono(view, 3);
    mono.chooseMajorAllele();
    EXPECT_EQ(mono.alleles, (QVector<QByteArray>{"A", "?"}));
    EXPECT_EQ(mono.alleleCount, 1);
    EXPECT_EQ(mono.majorAllele, 0);
    mono.classifyCategories();
    EXPECT_EQ(mono.genotypeClass(5), 0);

    AlleleCountView uncounted(view, 0);
    EXPECT_FALSE(uncounted.minorAllele(&frequency, &minor));
}

} // namespace
