/*
 * Checks how typed column views convert stored values and carry missing ones from type to type.
 * The fixture writes a file of eight columns and three rows, opens it as a data set and puts a
 * DataView over it; the tests then address columns by their position in that file. Each view type
 * has its own mark for missing, such as INT_MIN for int or "?" for text, and a conversion must
 * turn one mark into the other. View rows without a source row must give the same marks.
 */
#include "core/datasets/ColumnView.h"
#include "core/datasets/DataView.h"
#include "core/datasets/DsfDataSet.h"
#include "DsfFixtures.h"

#include <QTemporaryDir>

#include <cfloat>
#include <climits>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>

namespace {

class ColumnViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString file = writeDsfFixture(dir.filePath("views.dsf"), 3, [](DsfWriter& w) {
            // Row 1 is the missing one in the int, double, float and both text columns, but row 2
            // in "coded". The columns "printed" and "bits" have none. Tests use indexes 0 to 7 in
            // the order of these writes, so a new column belongs at the end.
            const int ints[3] = {5, INT_MIN, 7};
            const double doubles[3] = {2.9, -INFINITY, -2.9};
            const double texts[3] = {0.1, 1e20, 3.0};
            const float floats[3] = {0.1f, -FLT_MAX, 2.5f};
            w.writeIntColumn("int", ints, 0);
            w.writeDoubleColumn("double", doubles, 0);
            w.writeDoubleColumn("printed", texts, 0);
            w.writeFloatColumn("float", floats, 0);
            w.writeBoolColumnWithMissing("coded", {0, 1, 2});
            w.writeCategoricalColumn("geno", {"A_G", "?_?", "G_G"}, 1);
            w.writeCategoricalColumn("cat", {"x", "?", "y"}, 0);
            w.writeBoolColumn("bits", QVector<char>{1, 0, 1}, 0);
        });
        ASSERT_FALSE(file.isEmpty());
        QString error;
        set.reset(openDsfDataSet("d", file, &error));
        ASSERT_TRUE(set && set->open());
        view.setDataSet(set.get());
    }
    void TearDown() override
    {
        // The view refers to the data set, so it is emptied before the set is closed.
        view = DataView();
        set->close();
        closeAllDsfFiles();
    }

    QTemporaryDir dir;
    std::unique_ptr<DsfDataSet> set;
    DataView view;
};

TEST_F(ColumnViewTest, TypedReadsConvertAndKeepMissing)
{
    EXPECT_EQ(ColumnView<double>(view, 0).toVector(), (QVector<double>{5.0, -INFINITY, 7.0}));
    EXPECT_EQ(ColumnView<int>(view, 0).toVector(), (QVector<int>{5, INT_MIN, 7}));
    // Conversion to int cuts towards zero, so 2.9 gives 2 and -2.9 gives -2, while negative
    // infinity becomes INT_MIN.
    EXPECT_EQ(ColumnView<int>(view, 1).toVector(), (QVector<int>{2, INT_MIN, -2}));
    EXPECT_EQ(ColumnView<float>(view, 1).toVector(), (QVector<float>{2.9f, -FLT_MAX, -2.9f}));
    EXPECT_EQ(ColumnView<bool>(view, 7).value(1), false);
    EXPECT_TRUE(ColumnView<bool>(view, 4).isSameType());
    // A genotype column stores int indexes, so an int view reads them unconverted and does not see
    // index 1 as missing. The double view below converts, and there the same cell is missing.
    EXPECT_TRUE(ColumnView<int>(view, 5).isSameType());
    EXPECT_EQ(ColumnView<int>(view, 5).value(1), 1); // the stored index of "?_?"
    EXPECT_EQ(ColumnView<double>(view, 5).value(1), -INFINITY);
}

TEST_F(ColumnViewTest, TextsAndVariants)
{
    const struct {
        int column;
        QVector<QByteArray> texts;
    } cases[] = {
        {0, {"5", "?", "7"}},           {1, {"2.9", "?", "-2.9"}}, {2, {"0.1", "1e+20", "3"}},
        {3, {"0.1", "?", "2.5"}},       {4, {"0", "1", "?"}},      {5, {"A_G", "?_?", "G_G"}},
        {6, {"x", "?", "y"}},           {7, {"1", "0", "1"}},
    };
    for (const auto& c : cases) {
        // Numbers print in their shortest form: 0.1f as 0.1 without float noise, and 3.0 as 3.
        ColumnView<QByteArray> texts(view, c.column);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(texts.value(i), c.texts[i]) << "column " << c.column << " row " << i;
    }
    EXPECT_TRUE(ColumnView<QByteArray>(view, 5).isMissing(1));
    EXPECT_EQ(ColumnView<QByteArray>(view, 5).missing(), "?_?");
    EXPECT_TRUE(ColumnView<QByteArray>(view, 6).isMissing(1));
    ColumnViewBase coded(view, 4);
    EXPECT_EQ(coded.toVariant(0), QVariant(false));
    EXPECT_EQ(coded.toVariant(1), QVariant(true));
    // Code 2 is the missing state of a coded bool and gives an invalid variant, not false.
    EXPECT_FALSE(coded.toVariant(2).isValid());
    EXPECT_EQ(ColumnViewBase(view, 6).toVariant(1), QVariant(QByteArray("?"))); // categories: no missing test
    EXPECT_EQ(ColumnViewBase(view, 3).toVariant(0), QVariant(0.1f));
    EXPECT_FALSE(ColumnViewBase(view, 0).toVariant(1).isValid());
}

TEST_F(ColumnViewTest, RowTheDataSetLacksIsMissingInEveryForm)
{
    // View row 1 has no source row, so even the bits column, which stores no missing values, must
    // report one; as char that is 2.
    view.selectRows({0, -1});
    EXPECT_EQ(ColumnView<int>(view, 0).value(1), INT_MIN);
    EXPECT_EQ(ColumnView<double>(view, 1).value(1), -INFINITY);
    EXPECT_EQ(ColumnView<float>(view, 3).value(1), -FLT_MAX);
    EXPECT_EQ(ColumnView<char>(view, 7).value(1), 2);
    EXPECT_EQ(ColumnView<QByteArray>(view, 0).value(1), "?");
    EXPECT_EQ(ColumnView<QByteArray>(view, 5).value(1), "?_?");
    EXPECT_TRUE(ColumnView<QByteArray>(view, 6).isMissing(1));
    EXPECT_FALSE(view.cellValue(1, 6).isValid());
    EXPECT_EQ(view.cellText(0, 0), "5");
    // Copies of a view hold the block too.
    ColumnView<int> first(view, 0);
    ColumnView<int> copy = first;
    // The two holders are the view and its copy; the temporary views above have already let go.
    EXPECT_EQ(first.columnBlock()->refCount.loadAcquire(), 2);
}

} // namespace
