/*
 * Checks how genotype texts such as A_G become alleles, per-row allele codes, allele counts and
 * genotype classes. The fixture writes small columns to a real file and reads them through a view,
 * while the bulk test uses an in-memory data set that can hold values a file would not be allowed
 * to have. Several expectations rest on order: alleles are numbered as the present categories
 * introduce them, and classes exist after a major allele has been chosen. The last test compares
 * whole-column reads with row-by-row reads over several row selections and orders.
 */
#include "core/datasets/DataSet.h"
#include "core/datasets/DataView.h"
#include "core/datasets/DsfDataSet.h"
#include "core/datasets/GenotypeColumnView.h"
#include "DsfFixtures.h"

#include <QTemporaryDir>

#include <cstring>

#include <gtest/gtest.h>
#include <climits>
#include <memory>
#include <random>

namespace {

// Expands runs into one text per row: A_G with 3 and G_G with 1 gives four rows. The order of the
// runs matters, as it decides the category numbers and the row positions used in the tests.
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
    // The first column sets the row count, so the others must have the same length. Format 1 marks
    // the columns as genotypes.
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
        // The view goes first because it refers to the data set, which is then closed before the
        // remaining open files are.
        view = DataView();
        if (set)
            set->close();
        closeAllDsfFiles();
    }
    // Collects the allele codes of every row. A code is the allele index plus one, and a missing
    // genotype gives 0 and 0.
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
    // The missing category adds no allele. A_G brings in A as 0 and G as 1, so G_G is the pair 1,
    // 1 and its codes are 2, 2.
    EXPECT_EQ(g.alleles, (QVector<QByteArray>{"A", "G"}));
    EXPECT_EQ(g.firstAllele, (QVector<int>{0, 1, -1}));
    EXPECT_EQ(g.secondAllele, (QVector<int>{1, 1, -1}));
    EXPECT_TRUE(g.valid);
    EXPECT_FALSE(g.multiAllelic);
    EXPECT_EQ(codes(g), (QVector<std::pair<int, int>>{{1, 2}, {2, 2}, {0, 0}, {1, 2}}));
    EXPECT_TRUE(g.isMissing(2));
    // Row 1 is G_G, so its two allele indexes add up to 1 + 1.
    EXPECT_EQ(g.alleleIndexSum(1), 2);
    EXPECT_EQ(g.nonReferenceCount(0), 1);

    GenotypeColumnView half(view, 1);
    // A half-missing genotype still contributes its known allele to the list, but the row itself
    // counts as missing and gets the codes 0 and 0.
    EXPECT_EQ(half.alleles, (QVector<QByteArray>{"A", "C"}));
    EXPECT_EQ(codes(half)[0], (std::pair<int, int>{0, 0}));
    EXPECT_TRUE(half.isMissing(0));

    GenotypeColumnView multi(view, 2);
    // A_G, A_T and C_G add their alleles as they are met, left one first, which puts T before C.
    // More than two alleles make the column multi-allelic.
    EXPECT_EQ(multi.alleles, (QVector<QByteArray>{"A", "G", "T", "C"}));
    EXPECT_TRUE(multi.multiAllelic);

    GenotypeColumnView plain(view, 3);
    // Text without an underscore yields an empty allele followed by the whole text.
    EXPECT_EQ(plain.alleles, (QVector<QByteArray>{"", "A"}));

    // Only categories that some row has contribute; a row the data set
    // lacks has no alleles.
    DataView rows = view;
    // Rows 1 and 2 are G_G and missing, and -1 stands for a row the data set lacks. A_G has no row
    // left, so A drops out and G moves from index 1 to 0.
    rows.selectRows({1, 2, -1});
    GenotypeColumnView some(rows, 0);
    EXPECT_EQ(some.alleles, (QVector<QByteArray>{"G"}));
    // Starts from a value that is no result, so the -1 below must have been written by the call.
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
    // Three A_G and one G_G give A 3 and G 3 + 2 = 5, so G is the major allele and A has the
    // frequency 3 / 8 = 0.375.
    EXPECT_EQ(first.alleles[first.majorAllele], "G");
    double frequency = 0;
    QByteArray minor;
    ASSERT_TRUE(first.minorAllele(&frequency, &minor));
    EXPECT_EQ(minor, "A");
    EXPECT_DOUBLE_EQ(frequency, 0.375);
    // Classes are relative to the major allele, so it has to be chosen first. With G as major, A_G
    // is class 1, G_G is class 0 and the missing genotype is class 3.
    first.classifyCategories();
    EXPECT_EQ(first.genotypeClass(0), 1);
    EXPECT_EQ(first.genotypeClass(3), 0);
    EXPECT_EQ(first.genotypeClass(4), 3);

    MajorAlleleView tie(view, 1);
    tie.chooseMajorAllele();
    // Both alleles occur four times; the tie goes to A, the first in the list.
    EXPECT_EQ(tie.alleles[tie.majorAllele], "A");

    MajorAlleleView three(view, 2);
    three.chooseMajorAllele();
    // G_G counts twice for G and the half-missing G_? not at all, which gives 2. A and C tie at 4,
    // and in this column C is taken.
    EXPECT_EQ(three.alleleCounts, (QVector<int>{4, 4, 2}));
    EXPECT_EQ(three.alleles[three.majorAllele], "C");

    MajorAlleleView mono(view, 3);
    mono.chooseMajorAllele();
    // A column with a single allele gets a question mark as a placeholder second entry, while
    // alleleCount stays 1.
    EXPECT_EQ(mono.alleles, (QVector<QByteArray>{"A", "?"}));
    EXPECT_EQ(mono.alleleCount, 1);
    EXPECT_EQ(mono.majorAllele, 0);
    mono.classifyCategories();
    EXPECT_EQ(mono.genotypeClass(5), 0);

    AlleleCountView uncounted(view, 0);
    // Nothing has been counted or chosen on this view, so there is no minor allele to report and
    // the call returns false.
    EXPECT_FALSE(uncounted.minorAllele(&frequency, &minor));
}

// Columns built byte by byte, so that stored values outside the category
// list (which a file reader refuses) reach the view too.
class MemoryDataSet : public DataSet
{
public:
    // The set owns the blocks; pointers returned by add stay valid as long as the set lives.
    ~MemoryDataSet() override { qDeleteAll(blocks); }
    ColumnBlock* add(int type, int format, const QByteArray& values, const QVector<QByteArray>& texts)
    {
        auto* block = new ColumnBlock;
        block->setType(type, format);
        block->values = values;
        block->texts = texts;
        blocks.append(block);
        return block;
    }
    bool open() override { return true; }
    void close() override {}
    bool preload() override { return true; }
    int rowCount() const override { return rows; }
    int columnCount() const override { return blocks.size(); }
    QByteArray rowLabelHeader() const override { return "Label"; }
    int rowLabelMaxWidth() const override { return 3; }
    QByteArray rowLabel(int row) const override { return QByteArray::number(row + 1); }
    ColumnBlock* rowLabels() const override { return nullptr; }
    QByteArray columnName(int column) const override { return "c" + QByteArray::number(column); }
    // The block is shared with the set, so the reference count goes up before the pointer is
    // handed out.
    ColumnBlock* column(int column) const override
    {
        blocks[column]->refCount.ref();
        return blocks[column];
    }
    int columnFormat(int column) const override { return blocks[column]->format(); }
    int columnType(int column) const override { return blocks[column]->type(); }
    int columnValueKind(int column) const override { return valueKind(columnType(column), columnFormat(column)); }
    int columnStorageKind(int column) const override
    {
        return storageKind(columnType(column), columnFormat(column));
    }
    QVector<QByteArray> columnCategories(int column) const override { return blocks[column]->texts; }

    // Set by the test; the value bytes passed to add must cover this many rows.
    int rows = 0;
    QVector<ColumnBlock*> blocks;
};

// The whole-column reads (the presence scan and alleleCodeColumns) give what
// the row-by-row reads give, for both packed forms, values outside the
// category list, rows the data set lacks, a row order, and the other column
// types.
TEST(GenotypeColumnViewBulk, MatchesRowByRowReads)
{
    MemoryDataSet set;
    set.rows = 37; // not a multiple of four: a part-filled last code byte
    // A fixed seed gives the same columns in every run, so a mismatch can be reproduced.
    std::mt19937 random(5);
    // Four codes fit a byte, so 37 rows need (37 + 3) / 4 = 10 bytes, the last of them holding one
    // code.
    QByteArray coded((set.rows + 3) / 4, '\0'), lastOnly((set.rows + 3) / 4, '\0');
    QByteArray indexed(4 * set.rows, '\0'), ints(4 * set.rows, '\0');
    // The indexed column has six categories, so 0 to 5 are in range, and 6, 100, -5 and INT_MIN
    // are not.
    const qint32 stored[] = {0, 1, 2, 3, 4, 5, 6, 100, -5, INT_MIN};
    for (int r = 0; r < set.rows; ++r) {
        const unsigned char code = random() % 4;
        // Row 5, for example, lands in byte 1 shifted left by 2. With three categories in the
        // first column, code 3 is out of range there.
        coded[r / 4] = char(coded[r / 4] | (code << (2 * (r % 4))));
        // Category 2 only in the last row: the presence scan reads to the end.
        const unsigned char late = r + 1 == set.rows ? 2 : random() % 2;
        lastOnly[r / 4] = char(lastOnly[r / 4] | (late << (2 * (r % 4))));
        const qint32 index = stored[random() % 10];
        memcpy(indexed.data() + 4 * r, &index, 4);
        const qint32 value = qint32(random() % 7);
        memcpy(ints.data() + 4 * r, &value, 4);
    }
    set.add(ColumnBlock::Coded, ColumnBlock::GenotypeFormat, coded, {"A_G", "G_G", "?_?"});
    set.add(ColumnBlock::Indexed, ColumnBlock::GenotypeFormat, indexed, {"?_?", "C_C", "C_T", "T_T", "T_C", "C_?"});
    set.add(ColumnBlock::Coded, ColumnBlock::GenotypeFormat, lastOnly, {"A_A", "A_C", "C_C", "?_?"});
    set.add(ColumnBlock::Coded, ColumnBlock::BooleanFormat, coded, {});
    set.add(ColumnBlock::Int32, 0, ints, {});

    DataView plain;
    plain.setDataSet(&set);
    DataView picked = plain;
    // Mixes rows out of order, a repeated last row and two rows the set lacks.
    picked.selectRows({3, -1, 0, 36, 36, 5, -1, 12, 2, 1, 35});
    QVector<int> order(set.rows);
    // 11 and 37 share no factor, so every row appears exactly once: 0, 11, 22, 33, 7 and so on.
    for (int i = 0; i < set.rows; ++i)
        order[i] = (i * 11) % set.rows;
    DataView ordered = plain;
    ordered.setRowOrder(order.constData());
    // Reverses the eleven picked rows, which combines an order with a selection.
    QVector<int> pickedOrder{10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
    DataView pickedAndOrdered = picked;
    pickedAndOrdered.setRowOrder(pickedOrder.constData());

    for (const DataView* view : {&plain, &picked, &ordered, &pickedAndOrdered}) {
        for (int c = 0; c < set.columnCount(); ++c) {
            SCOPED_TRACE(testing::Message() << "column " << c << ", " << view->rowCount() << " rows");
            const GenotypeColumnView g(*view, c);
            // Reads the same column as bare category numbers, so the expected presence is worked
            // out apart from the genotype view's own scan.
            const ColumnView<int> indexes(*view, c);
            QVector<char> present(g.categoryCount, 0);
            for (int r = 0; r < view->rowCount(); ++r) {
                const int b = indexes.value(r);
                // Stored values outside the category list mark nothing as present.
                if (b >= 0 && b < g.categoryCount)
                    present[b] = 1;
            }
            EXPECT_EQ(g.presentCategories, present);
            // -9 is not a valid code, so a row that just one of the two reads fails to fill shows
            // up as a difference.
            QVector<int> first(view->rowCount(), -9), second(view->rowCount(), -9);
            g.alleleCodeColumns(first.data(), second.data());
            for (int r = 0; r < view->rowCount(); ++r) {
                int a = -9, b = -9;
                g.alleleCodes(r, &a, &b);
                EXPECT_EQ(first[r], a) << "row " << r;
                EXPECT_EQ(second[r], b) << "row " << r;
            }
        }
    }
    const GenotypeColumnView late(plain, 2);
    EXPECT_EQ(late.alleles, (QVector<QByteArray>{"A", "C"}));
    // Category 2 occurs in row 36 alone, so it is found only if the scan gets to the part-filled
    // last byte. Category 3 occurs in no row.
    EXPECT_EQ(late.presentCategories, (QVector<char>{1, 1, 1, 0}));
}

} // namespace
