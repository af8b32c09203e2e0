/*
 * Checks the three ways of writing a marker map: whole columns with MarkerMapWriter, one record at
 * a time with MarkerMapRowWriter, and inside a data set file through the dsf functions or
 * DsfWriter. Each test writes a file, closes it, and reads the MM and meta_data tables back with
 * raw SQL, so the reading classes cannot hide a mistake. Markers go in before any added fields,
 * and closing or finishing comes before the queries.
 */
#include "core/datasets/DsfWriter.h"
#include "core/datasets/MarkerMapWriter.h"
#include "core/datasets/MarkerMapWriterCore.h"
#include "DsfTestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <climits>
#include <cmath>

namespace {

// The width is stored as a blob, so it is cast to text for comparing while typeof still shows the
// storage kind. Ordering by rowid gives the rows in the order they were inserted.
QVector<QVariantList> widthRows(const QString& path)
{
    return rawRows(path, "SELECT value, CAST(aux AS TEXT), typeof(aux) FROM meta_data WHERE table_name = 'MM' AND "
                         "name = 'field_max_char_width' ORDER BY rowid;");
}

// Covers names, missing values and bookkeeping rows in one map. The quote in "Ge'ne" is dropped,
// and INT_MIN and negative infinity are both stored as NULL.
TEST(MarkerMapWriterTest, WritesMarkersAndFieldsWithTheirMetaRows)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("map.mm");
    MarkerMapWriter writer(path, "My map", 3);
    ASSERT_TRUE(writer.isOpen()) << writer.lastError().toStdString();
    ASSERT_TRUE(writer.writeMarkers({"rs1", "rs22", "rs333"}, {"1", "1", "X"}, {100, INT_MIN, 300}));
    ASSERT_TRUE(writer.writeTextField("Ge'ne", {"A", "BBBB", ""}));
    ASSERT_TRUE(writer.writeIntField("Count", {5, INT_MIN, 7}));
    ASSERT_TRUE(writer.writeDoubleField("Score", {1.5, -INFINITY, 2}));
    ASSERT_TRUE(writer.close());
    EXPECT_FALSE(writer.isOpen());

    const auto rows = rawRows(path, "SELECT id, snp, chromosome, position, typeof(position), Gene, Count, "
                                    "typeof(Count), Score, typeof(Score) FROM MM ORDER BY id;");
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0], (QVariantList{1, "rs1", "1", 100, "integer", "A", 5, "integer", 1.5, "real"}));
    EXPECT_EQ(rows[1][4], "null");
    EXPECT_EQ(rows[1][7], "null");
    EXPECT_EQ(rows[1][9], "null");
    EXPECT_EQ(rows[2][1], "rs333");

    const auto widths = widthRows(path);
    ASSERT_EQ(widths.size(), 3);
    // Widths are the longest text in each column: 5 for "rs333", 1 for the chromosomes and 4 for
    // "BBBB". Count and Score are numbers and get no width row.
    EXPECT_EQ(widths[0], (QVariantList{"snp", "5", "blob"}));
    EXPECT_EQ(widths[1], (QVariantList{"chromosome", "1", "blob"}));
    EXPECT_EQ(widths[2], (QVariantList{"Gene", "4", "blob"}));
    EXPECT_EQ(rawRows(path, "SELECT value FROM meta_data WHERE name = 'aux_field' ORDER BY rowid;"),
              (QVector<QVariantList>{{"Gene"}, {"Count"}, {"Score"}}));
    EXPECT_EQ(rawValue(path, "SELECT value FROM meta_data WHERE table_name = 'MM' AND name = 'marker_map';"),
              "My map");
    EXPECT_EQ(rawValue(path, "SELECT COUNT(*) FROM meta_data WHERE table_name = 'DSF';"), 5);
    EXPECT_EQ(rawValue(path, "SELECT COUNT(*) FROM sqlite_master WHERE name IN ('col_data', 'row_data');"), 0);
    // SQLite creates this table itself once a table uses AUTOINCREMENT.
    EXPECT_EQ(rawValue(path, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'sqlite_sequence';"), 1);
    EXPECT_EQ(rawValue(path, "SELECT COUNT(*) FROM meta_data WHERE name = 'field_MD5';"), 0);
}

// Even without markers the two width rows are written, with 0 rather than being left out.
TEST(MarkerMapWriterTest, EmptyMapHasZeroWidths)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("empty.mm");
    MarkerMapWriter writer(path, "empty", 0);
    ASSERT_TRUE(writer.writeMarkers({}, QVector<QByteArray>(), {}));
    ASSERT_TRUE(writer.close());
    EXPECT_EQ(rawValue(path, "SELECT COUNT(*) FROM MM;"), 0);
    const auto widths = widthRows(path);
    ASSERT_EQ(widths.size(), 2);
    EXPECT_EQ(widths[0][1], "0");
    EXPECT_EQ(widths[1][1], "0");
}

// A refused writeMarkers leaves the writer usable, so the complete lists succeed right after it.
// abort() deletes the file, and later writes return false.
TEST(MarkerMapWriterTest, ShortListsAndClosedWritersAreRefused)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("short.mm");
    MarkerMapWriter writer(path, "m", 2);
    EXPECT_FALSE(writer.writeMarkers({"a"}, {"1", "1"}, {1, 2}));
    ASSERT_TRUE(writer.writeMarkers({"a", "b"}, {"1", "1"}, {1, 2}));
    EXPECT_FALSE(writer.writeIntField("Empty", {})); // column added, nothing filled
    EXPECT_TRUE(writer.abort());
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(writer.writeIntField("late", {1, 2}));
}

TEST(MarkerMapWriterTest, LongFieldNamesDoNotOverflow)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("long.mm");
    const QByteArray name(5000, 'n');
    MarkerMapWriter writer(path, "m", 1);
    ASSERT_TRUE(writer.writeMarkers({"a"}, {"1"}, {1}));
    ASSERT_TRUE(writer.writeTextField(name, {"v"}));
    ASSERT_TRUE(writer.close());
    // Comparing the value matters: for a missing column SQLite could return the quoted name
    // itself, which would not equal "v".
    EXPECT_EQ(rawValue(path, "SELECT \"" + QString(name) + "\" FROM MM;"), "v");
}

// The types and names lists run in parallel, and each record must bring one value per field, of
// the kind that field expects.
TEST(MarkerMapRowWriterTest, InsertsRecordsAndChecksValueCounts)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("rows.mm");
    QVector<QByteArray> names{"Ref'", "Depth", "Freq", "Skip"};
    MarkerMapRowWriter writer(path, "rows", {5, 2, 3, 9}, names);
    // The constructor cleans the caller's own list, so names must be a variable that can be
    // changed.
    EXPECT_EQ(names[0], "Ref");
    ASSERT_TRUE(writer.isOpen()) << writer.lastError().toStdString();
    const QVector<MarkerMapValue> values{MarkerMapValue(QByteArray("ACG")), MarkerMapValue(INT_MIN),
                                         MarkerMapValue(0.25), MarkerMapValue(1)};
    // INT_MIN becomes NULL in Depth. Type 9 gets a column as well, but the value 1 given for it is
    // stored as NULL.
    ASSERT_TRUE(writer.insertRow("rs1", "2", 10, values));
    EXPECT_FALSE(writer.insertRow("rs2", "2", 11, values.mid(0, 3)));
    // A value of another kind than its field is refused rather than misread.
    EXPECT_FALSE(writer.insertRow("rs3", "2", 12,
                                  {MarkerMapValue(7), MarkerMapValue(1), MarkerMapValue(0.5), MarkerMapValue(1)}));
    ASSERT_TRUE(writer.close());

    EXPECT_EQ(rawRows(path, "SELECT snp, chromosome, position, Ref, typeof(Depth), Freq, typeof(Skip) FROM MM;"),
              (QVector<QVariantList>{{"rs1", "2", 10, "ACG", "null", 0.25, "null"}}));
    const auto widths = widthRows(path);
    ASSERT_EQ(widths.size(), 3);
    EXPECT_EQ(widths[0], (QVariantList{"snp", "3", "blob"}));
    EXPECT_EQ(widths[1], (QVariantList{"chromosome", "1", "blob"}));
    EXPECT_EQ(widths[2], (QVariantList{"Ref", "3", "blob"}));
}

// Uses the plain function interface, where success is 1 and failure 0. No marker names are passed,
// so snp is NULL in each row and has no width row.
TEST(MarkerMapWriterCoreTest, MapInsideADataSetFile)
{
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath("data.dsf"));
    DsfWriterHandle* handle = dsfCreate(path.constData(), "data", 2, dsfLastErrorCallback);
    ASSERT_NE(handle, nullptr);
    const char* chromosomes[] = {"1", "22"};
    const int positions[] = {5, INT_MIN};
    ASSERT_EQ(dsfWriteMarkerPositions(handle, "map", chromosomes, positions, 2, 7, 3, nullptr), 1);
    // A map has already been written to this file, so another is refused, and the rows below still
    // describe just the first.
    EXPECT_EQ(dsfWriteMarkerPositions(handle, "map", chromosomes, positions, 2, 7, 1, nullptr), 0);
    ASSERT_EQ(dsfFinish(handle, 0), 1);

    const QString file = dir.filePath("data.dsf");
    EXPECT_EQ(rawRows(file, "SELECT typeof(snp), chromosome, typeof(position) FROM MM ORDER BY id;"),
              (QVector<QVariantList>{{"null", "1", "integer"}, {"null", "22", "null"}}));
    EXPECT_EQ(rawRows(file, "SELECT name, value FROM meta_data WHERE table_name = 'MM' AND name != "
                            "'field_max_char_width' ORDER BY rowid;"),
              (QVector<QVariantList>{{"marker_map", "map"}, {"orientation", "2"}, {"data_offset", "7"}}));
    const auto widths = widthRows(file);
    ASSERT_EQ(widths.size(), 1);
    EXPECT_EQ(widths[0], (QVariantList{"chromosome", "2", "blob"}));
}

// Writes the same kind of map through DsfWriter, next to an ordinary column. The marker fields
// follow writeMarkerMap and must be added before finish().
TEST(MarkerMapWriterTest, DataSetWriterAddsAMapWithFields)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("data.dsf");
    DsfWriter writer(file, "data", 2);
    ASSERT_TRUE(writer.isOpen()) << DsfWriter::lastError().toStdString();
    const int values[] = {1, 2};
    ASSERT_TRUE(writer.writeIntColumn("c", values, 0));
    EXPECT_FALSE(writer.writeMarkerMap("map", QVector<QByteArray>{"1"}, {5, 6}, 0, 1));  // a chromosome short
    // The refused call above left nothing that blocks this one. Once it succeeds, the next call
    // fails because the file has its map.
    ASSERT_TRUE(writer.writeMarkerMap("map", QVector<QByteArray>{"1", "22"}, {5, INT_MIN}, 7, 3));
    EXPECT_FALSE(writer.writeMarkerMap("map", QVector<QByteArray>{"1", "22"}, {5, 6}, 7, 1));
    ASSERT_TRUE(writer.writeMarkerTextField("Ref'", {"A", "CG"}));
    ASSERT_TRUE(writer.writeMarkerIntField("Depth", {3, INT_MIN}));
    ASSERT_TRUE(writer.writeMarkerDoubleField("Freq", {0.5, 0.25}));
    ASSERT_TRUE(writer.finish());

    EXPECT_EQ(rawRows(file, "SELECT chromosome, position, Ref, Depth, Freq FROM MM ORDER BY id;"),
              (QVector<QVariantList>{{"1", 5, "A", 3, 0.5}, {"22", QVariant(), "CG", QVariant(), 0.25}}));
    // The call passed 7 and 3, yet the row reads 2, so the orientation is not stored as the number
    // given.
    EXPECT_EQ(rawRows(file, "SELECT value FROM meta_data WHERE table_name = 'MM' AND name = 'orientation';"),
              (QVector<QVariantList>{{"2"}}));
}

} // namespace
