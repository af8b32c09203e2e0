/*
 * Checks how a DataView selects, sorts and describes the rows and columns of a data set without
 * changing it. A view maps its rows and columns to source indexes, and every selection or sort
 * works on the current mapping, so calls build on each other. Copies are independent, including
 * their metadata, which is cloned and rearranged along with the selection. The fixture's small
 * file of three columns and four rows has a missing value in each column.
 */
#include "core/datasets/DataView.h"
#include "core/datasets/DsfDataSet.h"
#include "core/datasets/MetaDataOptions.h"
#include "DsfFixtures.h"

#include <QTemporaryDir>

#include <climits>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Column descriptions held in memory: one text field per record.
class TableMetaData : public MetaDataOptions
{
public:
    TableMetaData(QByteArray field, QVector<QByteArray> records) : field(field), records(records) {}
    VMetaClassBase* metaClass() const override { return nullptr; }
    bool open(const QString&) override { return true; }
    void close() override {}
    int fieldCount() override { return 1; }
    int recordCount() override { return records.size(); }
    int fieldType(int) override { return 5; }
    int fieldMaxCharWidth(int) override { return 0; }
    QByteArray fieldName(int) override { return field; }
    QStringList fieldNames() override { return {QString::fromUtf8(field)}; }
    void loadFields(QVector<int>, bool) override {}
    ColumnView<QByteArray> fieldTextView(int, const int*) override { return {}; }
    ColumnViewBase fieldView(int, const int*) override { return {}; }
    ColumnView<int> fieldIntView(int, const int*) override { return {}; }
    QVector<QByteArray> fieldCategories(int) override { return {}; }
    // The field number is ignored as there is only one, and a record out of range gives an empty
    // text.
    QByteArray value(int, int record) override { return records.value(record); }
    // Builds a new object whose records follow the picked order. Repeats are allowed, and a
    // negative index, as for a row without a source, gives an empty record.
    MetaDataOptions* remapped(QVector<int> picked) override
    {
        QVector<QByteArray> out;
        for (int i : picked)
            out.append(i >= 0 ? records.value(i) : QByteArray());
        return new TableMetaData(field, out);
    }
    MetaDataOptions* clone() override { return new TableMetaData(field, records); }

    QByteArray field;
    QVector<QByteArray> records;
};

class DataViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString file = writeDsfFixture(dir.filePath("view.dsf"), 4, [](DsfWriter& w) {
            const int ints[4] = {3, INT_MIN, 1, 3};
            w.writeIntColumn("n", ints, 0);
            w.writeCategoricalColumn("t", {"a10", "a2", "?", "a2"}, 0);
            w.writeCategoricalColumn("RS123", {"b", "?", "a", "b"}, 0);
        });
        ASSERT_FALSE(file.isEmpty());
        QString error;
        set.reset(openDsfDataSet("d", file, &error));
        ASSERT_TRUE(set && set->open());
        base.setDataSet(set.get());
    }
    void TearDown() override
    {
        // The view refers to the data set and must let go before the set is closed.
        base = DataView();
        set->close();
        closeAllDsfFiles();
    }
    QVector<QByteArray> column(const DataView& view, int c)
    {
        QVector<QByteArray> out;
        for (int i = 0; i < view.rowCount(); ++i)
            out.append(view.cellText(i, c));
        return out;
    }

    QTemporaryDir dir;
    std::unique_ptr<DsfDataSet> set;
    DataView base;
};

TEST_F(DataViewTest, ShapeOfBaseAndSelections)
{
    EXPECT_EQ(DataView().columnCount(), 0);
    EXPECT_EQ(DataView().rowCount(), 0);
    EXPECT_EQ(base.columnCount(), 3);
    EXPECT_EQ(base.rowCount(), 4);
    EXPECT_EQ(base.sourceColumnIndexes(), (QVector<int>{0, 1, 2}));
    EXPECT_EQ(base.sourceRowIndexes(), (QVector<int>{0, 1, 2, 3}));
    EXPECT_EQ(base.rowLabel(3), "r4");

    DataView picked = base;
    picked.selectColumns({2, 0, 2});
    EXPECT_EQ(picked.columnCount(), 3);
    EXPECT_EQ(picked.columnName(1), "n");
    EXPECT_EQ(picked.sourceColumnIndexes(), (QVector<int>{2, 0, 2}));
    // Indexes refer to the view as it stands: position 1 of {2, 0, 2} is source column 0.
    picked.selectColumns({1});
    EXPECT_EQ(picked.sourceColumnIndexes(), (QVector<int>{0}));
    EXPECT_EQ(base.columnCount(), 3); // the copy is independent

    DataView none = base;
    // An empty selection means no columns, not all of them, and leaves the rows alone.
    none.selectColumns({});
    EXPECT_EQ(none.columnCount(), 0);
    EXPECT_EQ(none.rowCount(), 4);

    DataView rows = base;
    rows.selectRows({1, -1});
    EXPECT_EQ(rows.rowCount(), 2);
    EXPECT_EQ(rows.sourceRowIndexes(), (QVector<int>{1, -1}));
    EXPECT_EQ(column(rows, 1), (QVector<QByteArray>{"a2", "?"}));
    EXPECT_FALSE(rows.cellValue(1, 0).isValid());
    // View row 1 already had no source, and selecting it again keeps the -1.
    rows.selectRows({1});
    EXPECT_EQ(rows.sourceRowIndexes(), (QVector<int>{-1}));
    // The cells in this column are one character wide; the 5 comes from its name, RS123.
    EXPECT_EQ(base.columnMaxWidth(2), 5);
}

TEST_F(DataViewTest, StableSortWithMissingAtTheLowEnd)
{
    DataView up = base;
    up.sortRows(0, false);
    EXPECT_EQ(column(up, 0), (QVector<QByteArray>{"?", "1", "3", "3"}));
    EXPECT_EQ(up.rowLabel(2), "r1"); // equal values keep their order
    EXPECT_EQ(up.rowLabel(3), "r4");
    DataView down = base;
    // Descending is not the ascending result reversed: the equal rows r1 and r4 keep their order,
    // while the missing row moves to the end.
    down.sortRows(0, true);
    EXPECT_EQ(column(down, 0), (QVector<QByteArray>{"3", "3", "1", "?"}));
    EXPECT_EQ(down.rowLabel(0), "r1");

    DataView texts = base;
    // Digits within texts compare as numbers, so a2 comes before a10, where a plain byte
    // comparison would put a10 first.
    texts.sortRows(1, false);
    EXPECT_EQ(column(texts, 1), (QVector<QByteArray>{"?", "a2", "a2", "a10"}));
    texts.sortRows(1, true);
    EXPECT_EQ(column(texts, 1), (QVector<QByteArray>{"a10", "a2", "a2", "?"}));
}

TEST_F(DataViewTest, DistinctValuesInOrderOfFirstOccurrence)
{
    EXPECT_EQ(base.distinctValues(2), (QList<QByteArray>{"b", "a", "?"})); // a "?" row is missing: last
    DataView absent = base;
    // The absent row counts as missing, so "?" appears although neither chosen source row holds
    // it.
    absent.selectRows({0, 2, -1});
    EXPECT_EQ(absent.distinctValues(2), (QList<QByteArray>{"b", "a", "?"}));
    // A numeric column has no list of distinct values, so the list is empty and the count below is
    // 0.
    EXPECT_EQ(base.distinctValues(0), QList<QByteArray>());
    // The second argument is a stopping point: counting ends once it is exceeded, here at 2 after
    // a10 and a2. In column 2 the rows b, ? and a are read before the stop, and the missing value
    // adds one to give 3.
    EXPECT_EQ(base.distinctValueCount(1, 1), 2);
    EXPECT_EQ(base.distinctValueCount(2, 1), 3); // the missing row came before the stop
    EXPECT_EQ(base.distinctValueCount(2, 10), 3);
    EXPECT_EQ(absent.distinctValueCount(2, 10), 3);
    EXPECT_EQ(base.distinctValueCount(0, 10), 0);
}

TEST_F(DataViewTest, MetadataIsClonedAndFollowsSelections)
{
    DataView described = base;
    // The view takes over these objects; nothing here deletes them.
    described.setColumnMetaData(new TableMetaData("rsID", {"rs1", "rs2", "rs3"}));
    described.setRowMetaData(new TableMetaData("identifier", {"s1", "s2", "s3", "s4"}));
    {
        DataView copy = described;
        EXPECT_NE(copy.markerMap(), described.markerMap());
        // Replacing the first view removes its metadata, so the copy's reads below work only
        // because it has clones of its own.
        described = DataView(base); // the first view's objects go away
        ASSERT_TRUE(copy.hasColumnMetaData());
        EXPECT_EQ(copy.markerMap()->value(0, 1), "rs2");
        copy.selectColumns({1, 2});
        EXPECT_EQ(copy.markerLabel(0), "rs2");
        EXPECT_EQ(copy.markerLabel(1), "RS123"); // a name starting with rs is its own label
        // Sorting column "t" downwards gives a10, a2, a2, ?, which are source rows 1, 2, 4 and 3,
        // so the labels must read s1 first and s3 last.
        copy.sortRows(0, true);
        EXPECT_EQ(copy.rowMarkerLabel(0), "s1");
        EXPECT_EQ(copy.rowMarkerLabel(3), "s3");
        copy.selectRows({3});
        EXPECT_EQ(copy.rowMarkerLabel(0), "s3");
    }
    EXPECT_FALSE(described.hasColumnMetaData());
    // Without metadata, a column named "n" has no marker label, and the result is empty instead of
    // the name.
    EXPECT_EQ(base.markerLabel(0), QByteArray());
}

} // namespace
