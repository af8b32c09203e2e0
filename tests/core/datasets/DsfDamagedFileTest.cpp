// Damaged DSF and marker-map files: each kind of damage is refused with one
// text naming the file, the table or column and what is wrong, before any
// count or size from the file reaches an allocation, and nothing the file
// did not fill is ever read.
#include "core/datasets/ColumnView.h"
#include "core/datasets/DataView.h"
#include "core/datasets/DsfDataSet.h"
#include "core/datasets/DsfFileReader.h"
#include "core/datasets/GenotypeColumnView.h"
#include "core/datasets/MarkerMapFile.h"
#include "core/datasets/MarkerMapWriter.h"
#include "DsfFixtures.h"
#include "tests/support/QtPrinters.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <vector>

namespace {

// The expected texts below are worked out from this count: 32 codes of 2 bits fill 8 bytes, 32
// int32 values 128 and 32 doubles 256. A change here means changing those texts and the row ids in
// the SQL too.
const int kRows = 32;

// Each test starts from intactFile(), spoils one thing in it with plain SQL through execOnFile(),
// and then looks at what the readers make of it. Every file lives in the test's own temporary
// directory.
class DsfDamagedFileTest : public ::testing::Test
{
protected:
    void TearDown() override { closeAllDsfFiles(); }

    // Columns: "rs1028" genotype codes 0..3 (2 bits), "many" six categories
    // (int32 indexes), "height" double, "n" int32.
    QString intactFile(const char* name)
    {
        // The order of the write calls fixes the column numbers the tests use: rs1028 is 0, many
        // 1, height 2 and n 3. In col_data the ids count from 1, so the SQL finds n under id 4.
        return writeDsfFixture(dir.filePath(name), kRows, [](DsfWriter& w) {
            QVector<QByteArray> genotypes;
            QVector<QByteArray> many;
            QVector<double> heights;
            QVector<int> ints;
            // Row r takes pair r % 4, so the rows 0 to 3 already use all four codes. A shortened
            // category list therefore fails within the first few rows.
            const QByteArray pairs[4] = {"A_A", "A_G", "G_G", "?_?"};
            for (int r = 0; r < kRows; ++r) {
                genotypes << pairs[r % 4];
                many << "c" + QByteArray::number(r % 6);
                heights << 1.5 + r;
                ints << r;
            }
            w.writeCategoricalColumn("rs1028", genotypes, 1);
            w.writeCategoricalColumn("many", many, 0);
            w.writeDoubleColumn("height", heights.constData(), 0);
            w.writeIntColumn("n", ints.constData(), 0);
        });
    }

    QTemporaryDir dir;
};

TEST_F(DsfDamagedFileTest, IntactFixtureOpensAndReads)
{
    // The control for the other tests: the fixture opens and reads when nothing is changed, so a
    // refusal elsewhere comes from the SQL of its case.
    const QString file = intactFile("intact.dsf");
    QString error;
    std::unique_ptr<DsfDataSet> set(openDsfDataSet("d", file, &error));
    ASSERT_TRUE(set) << error.toStdString();
    ASSERT_TRUE(set->open());
    DataView view;
    view.setDataSet(set.get());
    EXPECT_EQ(view.columnType(0), 21);
    EXPECT_EQ(view.columnType(1), 5);
    // Row 2 holds pair 2 % 4 = 2, which is G_G, and row 7 of the next column holds category 7 % 6
    // = 1, which is c1.
    EXPECT_EQ(ColumnView<QByteArray>(view, 0).value(2), QByteArray("G_G"));
    EXPECT_EQ(ColumnView<QByteArray>(view, 1).value(7), QByteArray("c1"));
    // An empty text after real reads shows that intact cells leave no damage report behind.
    EXPECT_EQ(set->damageText(), QString());
    set->close();
}

// Damage the open finds: the text is the open's error and nothing is entered.
TEST_F(DsfDamagedFileTest, OpenRefusesDamageWithOneText)
{
    struct Case
    {
        const char* what;
        const char* sql;
        const char* text; // %1 = the file's path
    };
    // Each statement spoils one value, and the text gives what was found beside what 32 rows need.
    // Some cases sit on a boundary: text 'abc' counts as 3 bytes while the number 7 counts as no
    // data; moving id 32 to 0 keeps 32 rows but gives ids 0 to 31; type 4294967298 is 2^32 + 2,
    // which would pass for the valid code 2 if it were cut to 32 bits.
    const std::vector<Case> cases = {
        {"short coded blob", "UPDATE col_data SET data = substr(data, 1, 3) WHERE name = 'rs1028'",
         "Column rs1028 of %1 holds 3 bytes of data where 32 rows need 8."},
        {"short index blob", "UPDATE col_data SET data = substr(data, 1, 10) WHERE name = 'many'",
         "Column many of %1 holds 10 bytes of data where 32 rows need 128."},
        {"short double blob", "UPDATE col_data SET data = substr(data, 1, 100) WHERE name = 'height'",
         "Column height of %1 holds 100 bytes of data where 32 rows need 256."},
        {"NULL blob", "UPDATE col_data SET data = NULL WHERE name = 'rs1028'",
         "Column rs1028 of %1 holds no data where 32 rows need 8 bytes."},
        {"number for a blob", "UPDATE col_data SET data = 7 WHERE name = 'n'",
         "Column n of %1 holds no data where 32 rows need 128 bytes."},
        {"short text cell", "UPDATE col_data SET data = 'abc' WHERE name = 'n'",
         "Column n of %1 holds 3 bytes of data where 32 rows need 128."},
        {"row id 2147483647", "UPDATE row_data SET id = 2147483647 WHERE id = 32",
         "Table row_data of %1 holds 32 rows with ids 1 to 2147483647; they must be 1 to 32."},
        {"row id 300000000", "INSERT INTO row_data (id, label) VALUES (300000000, 'x')",
         "Table row_data of %1 holds 33 rows with ids 1 to 300000000; they must be 1 to 33."},
        {"row id past 32 bits", "UPDATE row_data SET id = 4294967297 WHERE id = 32",
         "Table row_data of %1 holds 32 rows with ids 1 to 4294967297; they must be 1 to 32."},
        {"row ids from 0", "UPDATE row_data SET id = 0 WHERE id = 32",
         "Table row_data of %1 holds 32 rows with ids 0 to 31; they must be 1 to 32."},
        {"column id 50000000",
         "INSERT INTO col_data (id, name, type, format, string_values, data) SELECT 50000000, 'late', type, format, "
         "string_values, data FROM col_data WHERE id = 4",
         "Table col_data of %1 holds 5 rows with ids 1 to 50000000; they must be 1 to 5."},
        {"column id 2147483647", "UPDATE col_data SET id = 2147483647 WHERE id = 4",
         "Table col_data of %1 holds 4 rows with ids 1 to 2147483647; they must be 1 to 4."},
        {"type 6 (memory only)", "UPDATE col_data SET type = 6 WHERE name = 'n'",
         "Column n of %1 has type code 6, which no data set column has."},
        {"type 37 (5 in its low bits)", "UPDATE col_data SET type = 37 WHERE name = 'many'",
         "Column many of %1 has type code 37, which no data set column has."},
        {"type 2^32 + 2", "UPDATE col_data SET type = 4294967298 WHERE name = 'n'",
         "Column n of %1 has type code 4294967298, which no data set column has."},
        {"format 8", "UPDATE col_data SET format = 8 WHERE name = 'rs1028'",
         "Column rs1028 of %1 has format code 8, which no data set column has."},
        {"format -1", "UPDATE col_data SET format = -1 WHERE name = 'height'",
         "Column height of %1 has format code -1, which no data set column has."},
    };
    // Numbers the files, so every case damages a fresh copy under a path of its own and no reader
    // of an earlier case can answer for it.
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = intactFile(qPrintable(QStringLiteral("damaged%1.dsf").arg(k++)));
        // A statement that fails to run would leave the file intact, so the case stops here
        // instead of blaming the reader.
        ASSERT_TRUE(execOnFile(file, QString::fromLatin1(c.sql)));
        QString error;
        EXPECT_EQ(openDsfDataSet("d", file, &error), nullptr);
        EXPECT_EQ(error, QString::fromLatin1(c.text).arg(file));
        // A refused file must not stay findable under its path, or a later open could be handed
        // the half-read reader.
        EXPECT_EQ(findDsfFile(file), nullptr);
    }
}

// A zero-row file: empty and NULL cells need nothing and stay acceptable.
TEST_F(DsfDamagedFileTest, ZeroRowsNeedNoData)
{
    // With zero rows there is nothing to take from the value pointer, so a null one will do.
    const QString file = writeDsfFixture(dir.filePath("empty.dsf"), 0, [](DsfWriter& w) {
        w.writeIntColumn("n", nullptr, 0);
    });
    ASSERT_TRUE(execOnFile(file, "UPDATE col_data SET data = NULL"));
    QString error;
    std::unique_ptr<DsfDataSet> set(openDsfDataSet("d", file, &error));
    ASSERT_TRUE(set) << error.toStdString();
    EXPECT_EQ(set->rowCount(), 0);
    EXPECT_EQ(set->columnCount(), 1);
}

// Codes outside the category list show only when the cells are read: the
// column reads as missing everywhere and the reader keeps the text.
TEST_F(DsfDamagedFileTest, CodesPastTheCategoryListFailTheColumnRead)
{
    struct Case
    {
        const char* what;
        const char* sql;
        int column;
        const char* text;
    };
    // The lists are shortened or the codes changed while the size of every data blob stays right.
    // With two categories left, row 2 (G_G, code 2) is the first outside the list; with none left,
    // row 0 already fails on code 0. The last case puts four ff bytes over the first int32 index,
    // which then reads as -1, and keeps the rest from byte 5 on.
    const std::vector<Case> cases = {
        {"two of four genotypes", "UPDATE col_data SET string_values = X'415f4100415f4700' WHERE name = 'rs1028'", 0,
         "Column rs1028 of %1 uses category 2, but its category list holds 2."},
        {"NULL genotype list", "UPDATE col_data SET string_values = NULL WHERE name = 'rs1028'", 0,
         "Column rs1028 of %1 uses category 0, but its category list holds 0."},
        {"three of six categories", "UPDATE col_data SET string_values = X'6330006331006332' || X'00' WHERE name = 'many'",
         1, "Column many of %1 uses category 3, but its category list holds 3."},
        {"negative index", "UPDATE col_data SET data = X'ffffffff' || substr(data, 5) WHERE name = 'many'", 1,
         "Column many of %1 uses category -1, but its category list holds 6."},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = intactFile(qPrintable(QStringLiteral("codes%1.dsf").arg(k++)));
        ASSERT_TRUE(execOnFile(file, QString::fromLatin1(c.sql)));
        QString error;
        std::unique_ptr<DsfDataSet> set(openDsfDataSet("d", file, &error));
        // The open has to succeed here: it checks sizes and ids, and these files pass both.
        ASSERT_TRUE(set) << error.toStdString();
        ASSERT_TRUE(set->open());
        DataView view;
        view.setDataSet(set.get());
        {
            // The inner block ends the views before the data set they read from is closed and
            // deleted below.
            const ColumnView<QByteArray> texts(view, c.column);
            // No block at all is handed out for the failed column, so even row 5, whose own code
            // may be valid, reads as missing.
            EXPECT_EQ(texts.columnBlock(), nullptr);
            EXPECT_TRUE(texts.isMissing(5));
            const AlleleCountView genotypes(view, c.column);
            // Both start at 0, a valid allele index, so the -1 below must have been written by the
            // call.
            int first = 0;
            int second = 0;
            genotypes.alleleIndexes(2, &first, &second);
            EXPECT_EQ(first, -1);
            EXPECT_TRUE(set->fileReader()->readTextColumn(c.column).isEmpty());
        }
        // The text outlasts the failed reads, and the several attempts above still leave just the
        // one message.
        EXPECT_EQ(set->damageText(), QString::fromLatin1(c.text).arg(file));
        // The intact columns still read.
        EXPECT_EQ(ColumnView<int>(view, 3).value(9), 9);
        set->close();
        // The data set goes first, as it works through a reader that the next call closes.
        set.reset();
        closeAllDsfFiles();
    }
}

// The marker count of a map comes from its ids: one id 600,000,000 once
// sized every field block and overflowed a 32-bit byte count.
TEST_F(DsfDamagedFileTest, MarkerMapWithIdsOutsideItsRecordsIsRefused)
{
    struct Case
    {
        const char* what;
        const char* sql;
        const char* text;
    };
    // The map has four markers with ids 1 to 4. The gap case keeps four records, with ids 1, 3, 4
    // and 6, so only comparing the highest id with the record count shows the fault. 2147483648 is
    // one more than a signed 32-bit int can hold.
    const std::vector<Case> cases = {
        {"id 600000000", "UPDATE MM SET id = 600000000 WHERE id = 4",
         "Table MM of %1 holds 4 rows with ids 1 to 600000000; they must be 1 to 4."},
        {"id 2147483648", "UPDATE MM SET id = 2147483648 WHERE id = 4",
         "Table MM of %1 holds 4 rows with ids 1 to 2147483648; they must be 1 to 4."},
        {"a gap", "UPDATE MM SET id = 6 WHERE id = 2",
         "Table MM of %1 holds 4 rows with ids 1 to 6; they must be 1 to 4."},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.filePath(QStringLiteral("map%1.mm").arg(k++));
        {
            // The writer is closed and gone before the SQL changes its file.
            MarkerMapWriter writer(path, "map", 4);
            ASSERT_TRUE(writer.writeMarkers({"rs1", "rs2", "rs3", "rs4"}, {"1", "1", "2", "X"}, {10, 20, 5, 7}));
            ASSERT_TRUE(writer.writeDoubleField("score", {0.5, 1.5, 2.5, 3.5}));
            ASSERT_TRUE(writer.close());
        }
        ASSERT_TRUE(execOnFile(path, QString::fromLatin1(c.sql)));
        MarkerMapFile file;
        QString error;
        EXPECT_FALSE(file.open(path, true, &error));
        EXPECT_EQ(error, QString::fromLatin1(c.text).arg(path));
        // Like a refused DSF, a refused map must not be obtainable through the registry
        // afterwards.
        EXPECT_EQ(MarkerMapFileRegistry::acquire(path), nullptr);
    }
}

TEST_F(DsfDamagedFileTest, MarkerMapValuesOutsideItsRecordsReadAsMissing)
{
    const QString path = dir.filePath("small.mm");
    {
        // Two markers, so the valid indexes are 0 and 1.
        MarkerMapWriter writer(path, "map", 2);
        ASSERT_TRUE(writer.writeMarkers({"rs1", "rs2"}, {"1", "2"}, {10, 20}));
        ASSERT_TRUE(writer.close());
    }
    MarkerMapFile file;
    ASSERT_TRUE(file.open(path, true));
    {
        ColumnBlockHold chromosomes(file.readColumn(0)); // cached: reads go through the block
        ColumnBlockHold positions(file.readColumn(1));
        ASSERT_TRUE(chromosomes.get() && positions.get());
        // One index below the range, the first one past it, and the largest int, where index + 1
        // or index * 4 would overflow.
        for (int marker : {-1, 2, INT_MAX}) {
            EXPECT_EQ(file.valueText(0, marker), QByteArray());
            // INT_MIN is the missing value of an int cell, the same one the DSF fixtures store.
            EXPECT_EQ(file.intValue(1, marker), INT_MIN);
            EXPECT_EQ(file.endPositionValue(marker), INT_MIN);
        }
        // The last valid marker still reads, so the bounds check does not cut off one too many.
        EXPECT_EQ(file.valueText(0, 1), QByteArray("2"));
    }
    // The holds on both columns ended with the block above, before the file is closed.
    file.close();
}

} // namespace
