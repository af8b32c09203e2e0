/*
 * Checks how marker map files are read, cached, shared and mapped onto the columns of a data set.
 * Each test that needs a map writes a small one with writeMap and opens it through MarkerMapFile,
 * the registry or MarkerMap. Some then change the database or the side file behind the reader's
 * back with execSql or raw writes, so that the value returned shows which source answered. Fields
 * are addressed by index: 0 is the chromosome, 1 the position, and added fields follow from 2 in
 * the order written.
 */
#include "core/datasets/MarkerMap.h"
#include "core/datasets/MarkerMapFile.h"
#include "core/datasets/MarkerMapWriter.h"
#include "DsfTestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <climits>
#include <memory>

namespace {

// Writes a map of the given chromosomes and positions; identifiers rs1..rsN.
void writeMap(const QString& path, const QVector<QByteArray>& chromosomes, const QVector<int>& positions,
              const std::function<void(MarkerMapWriter&)>& fields = {})
{
    // The chromosome list sets the marker count, so positions must be as long. The optional
    // callback adds its fields after the markers and before close(). A failed assert here ends
    // only this helper and marks the test as failed.
    QVector<QByteArray> ids;
    for (int i = 0; i < chromosomes.size(); ++i)
        ids << "rs" + QByteArray::number(i + 1);
    MarkerMapWriter writer(path, "test map", chromosomes.size());
    ASSERT_TRUE(writer.writeMarkers(ids, chromosomes, positions));
    if (fields)
        fields(writer);
    ASSERT_TRUE(writer.close());
}

// Edits the file through its own SQLite connection, so that the marker map classes take no part in
// the change.
void execSql(const QString& path, const char* sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// Gives 150 texts that repeat after n, so there are exactly n distinct ones for n up to 150. With
// n = 101, entry 120 is "t19", since 120 % 101 = 19.
QVector<QByteArray> distinctTexts(int n)
{
    QVector<QByteArray> out;
    for (int i = 0; i < 150; ++i)
        out << "t" + QByteArray::number(i % n);
    return out;
}

// Pins the limit at which a text field stops being read as categories: 100 distinct texts still
// give a block of type 5, while 101 give type 6. The chromosome field is exempt and stays type 5
// with 150 names.
TEST(MarkerMapFileTest, FieldsTypesAndTextModes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("types.mm");
    QVector<QByteArray> chromosomes;
    QVector<int> positions;
    for (int i = 0; i < 150; ++i) {
        chromosomes << QByteArray::number(i); // 150 chromosome names stay categories
        positions << i;
    }
    writeMap(path, chromosomes, positions, [](MarkerMapWriter& w) {
        ASSERT_TRUE(w.writeTextField("Hundred", distinctTexts(100)));
        ASSERT_TRUE(w.writeTextField("HundredOne", distinctTexts(101)));
        ASSERT_TRUE(w.writeIntField("Count", QVector<int>(150, 3)));
        ASSERT_TRUE(w.writeDoubleField("Score", QVector<double>(150, 0.5)));
    });
    MarkerMapFile file;
    ASSERT_TRUE(file.open(path, true));
    EXPECT_EQ(file.name(), "test map");
    EXPECT_EQ(file.markerCount(), 150);
    EXPECT_TRUE(file.hasMarkerNameField());
    EXPECT_EQ(file.fieldCount(), 6);
    EXPECT_EQ(file.fieldNames(),
              (QStringList{"Chromosome", "Position", "Hundred", "HundredOne", "Count", "Score"}));
    EXPECT_EQ(file.fieldType(4), 2);
    EXPECT_EQ(file.fieldType(5), 3);
    // The lookup ignores case. The marker names are no field of their own, so "snp" is not found
    // although the file has them.
    EXPECT_EQ(file.fieldIndex("count"), 4);
    EXPECT_EQ(file.fieldIndex("snp"), -1);

    const struct {
        int field;
        int type;
    } cases[] = {{0, 5}, {2, 5}, {3, 6}, {4, 2}, {5, 3}};
    for (const auto& c : cases) {
        ColumnBlockHold block(file.readColumn(c.field));
        ASSERT_NE(block.get(), nullptr);
        EXPECT_EQ(block->type(), c.type) << c.field;
    }
    EXPECT_EQ(file.valueText(3, 120), "t19");
    // The widest text in the field is three characters, as in "t99". A field of numbers has no
    // width and reports -1.
    EXPECT_EQ(file.fieldMaxCharWidth(2), 3);
    EXPECT_EQ(file.fieldMaxCharWidth(4), -1);
}

// Follows the side file through its life: written from loaded columns, preferred over the database
// when a column is read, and dropped once its contents prove invalid.
TEST(MarkerMapFileTest, SideFileRoundTripAndBadIndexFallback)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("side.mm");
    writeMap(path, {"1", "2", "2"}, {10, 20, 30});
    {
        MarkerMapFile file;
        ASSERT_TRUE(file.open(path, true));
        // Both columns are loaded before the side file is written, as it holds positions and
        // chromosomes together.
        ColumnBlockHold a(file.readColumn(0));
        ColumnBlockHold b(file.readColumn(1));
        file.writeCacheFile();
    }
    const QString side = path + ".cache";
    // That is 54 bytes: 20 at the front, then a 4-byte position and a 4-byte chromosome index for
    // each of 3 markers, then 5 for each of the 2 distinct one-letter names.
    ASSERT_EQ(QFileInfo(side).size(), 20 + 8 * 3 + 2 * 5);
    // Nothing in the database: both columns must now come from the side file.
    execSql(path, "UPDATE MM SET position = 0, chromosome = 'x';");
    {
        MarkerMapFile file;
        ASSERT_TRUE(file.open(path, true));
        EXPECT_EQ(file.valueText(0, 2), "x") << "not cached yet: read by statement";
        ColumnBlockHold positions(file.readColumn(1));
        // The database now says 0 here, so 30 can only have come from the side file.
        EXPECT_EQ(positions->intValue(2), 30);
        ColumnBlockHold chromosomes(file.readColumn(0));
        EXPECT_EQ(chromosomes->texts, (QVector<QByteArray>{"1", "2"}));
    }
    // A chromosome index equal to K: the side file goes, SQL answers.
    QFile f(side);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // The indexes start after the 20 leading bytes and three 4-byte positions, at offset 32. The
    // bytes are big-endian, so the first marker's index becomes 2, while two names allow only 0
    // and 1.
    f.seek(20 + 4 * 3);
    const char bad[4] = {0, 0, 0, 2};
    f.write(bad, 4);
    f.close();
    MarkerMapFile file;
    ASSERT_TRUE(file.open(path, true));
    ColumnBlockHold chromosomes(file.readColumn(0));
    EXPECT_EQ(chromosomes->texts, (QVector<QByteArray>{"x"}));
    EXPECT_FALSE(QFile::exists(side));
}

// With no markers and no names the size sum leaves just the 20 leading bytes. An empty map also
// reports no marker name field.
TEST(MarkerMapFileTest, EmptyMapWritesTwentyByteSideFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("empty.mm");
    writeMap(path, QVector<QByteArray>(), QVector<int>());
    MarkerMapFile file;
    ASSERT_TRUE(file.open(path, true));
    EXPECT_FALSE(file.hasMarkerNameField());
    EXPECT_EQ(file.markerCount(), 0);
    ColumnBlockHold a(file.readColumn(0));
    ColumnBlockHold b(file.readColumn(1));
    file.writeCacheFile();
    EXPECT_EQ(QFileInfo(path + ".cache").size(), 20);
}

// An integer field with one of the end names supplies the end directly. A text field named "Stop"
// does not count, and the end is then worked out as position plus reference length minus 1.
TEST(MarkerMapFileTest, EndPositions)
{
    QTemporaryDir dir;
    const struct {
        const char* name;
        bool textField;
        int expectedEnd; // of marker 0 at position 100
    } cases[] = {{"STOP", false, 555}, {"Gene End Position", false, 555}, {"Stop", true, 102}};
    for (const auto& c : cases) {
        // The trailing 0 or 1 keeps "STOP" and "Stop" in separate files even where file names
        // ignore case.
        const QString path = dir.filePath(QString("end-%1-%2.mm").arg(c.name).arg(c.textField));
        writeMap(path, {"1", "1", "1"}, {100, 100, 100}, [&](MarkerMapWriter& w) {
            if (c.textField)
                ASSERT_TRUE(w.writeTextField(c.name, {"x", "y", "z"}));
            else
                ASSERT_TRUE(w.writeIntField(c.name, {555, 0, 0}));
            ASSERT_TRUE(w.writeTextField("Reference", {"ACG", "A", "-"}));
        });
        MarkerMapFile file;
        ASSERT_TRUE(file.open(path, true));
        EXPECT_EQ(file.endPositionValue(0), c.expectedEnd) << c.name;
        ColumnBlockHold ends(file.endPositionColumn());
        EXPECT_EQ(ends->intValue(0), c.expectedEnd) << c.name;
        // "ACG" at 100 ends at 102 and "A" at 100. The "-" counts as length 0, so its end, 99,
        // lies one before its start.
        if (c.textField) {
            EXPECT_EQ(ends->intValue(1), 100);
            EXPECT_EQ(ends->intValue(2), 99);
            EXPECT_EQ(file.endPositionValue(2), 99);
        }
    }
}

// INT_MIN is stored as NULL and must come back as INT_MIN both from the single-value read and from
// the loaded block, so the same call is made before and after readColumn.
TEST(MarkerMapFileTest, NullIntIsMissingCachedOrNot)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("null.mm");
    writeMap(path, {"1", "1"}, {5, 6}, [](MarkerMapWriter& w) { ASSERT_TRUE(w.writeIntField("Depth", {INT_MIN, 7})); });
    MarkerMapFile file;
    ASSERT_TRUE(file.open(path, true));
    EXPECT_EQ(file.intValue(2, 0), INT_MIN);
    ColumnBlockHold block(file.readColumn(2));
    EXPECT_EQ(file.intValue(2, 0), INT_MIN);
}

// SQLite may take a double-quoted name that matches no column as a string literal, so a plain
// SELECT of "ghost" could return the word itself for every marker.
TEST(MarkerMapFileTest, MissingColumnIsNotReadAsItsName)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("ghost.mm");
    writeMap(path, {"1"}, {5});
    // An aux row without its column must not read back its own name.
    execSql(path, "INSERT INTO meta_data (table_name, name, value) VALUES ('MM', 'aux_field', 'ghost');");
    MarkerMapFile file;
    ASSERT_TRUE(file.open(path, true));
    EXPECT_EQ(file.valueText(2, 0), "");
    ColumnBlockHold block(file.readColumn(2));
    EXPECT_NE(file.valueText(2, 0), "ghost");
}

// A stored width of 0 is a real answer for a field of empty texts. The file is opened twice, and
// the width rows must still be three, for snp, chromosome and Note, so asking for the width adds
// none.
TEST(MarkerMapFileTest, ZeroWidthCountsAsKnown)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("zero.mm");
    writeMap(path, {"1"}, {5}, [](MarkerMapWriter& w) { ASSERT_TRUE(w.writeTextField("Note", {""})); });
    for (int round = 0; round < 2; ++round) {
        MarkerMapFile file;
        ASSERT_TRUE(file.open(path, true));
        EXPECT_EQ(file.fieldMaxCharWidth(2), 0);
    }
    EXPECT_EQ(rawValue(path, "SELECT COUNT(*) FROM meta_data WHERE name = 'field_max_char_width';"), 3);
}

// The registry hands out one shared object per path as spelled, so "/./" in the path yields a
// second object for the same file. Each acquire needs its own release: after a is released, b
// still works. Counts are compared with the starting value, since other maps may be open.
TEST(MarkerMapFileTest, RegistrySharesByPathText)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("shared.mm");
    writeMap(path, {"1"}, {5});
    const int before = MarkerMapFileRegistry::openCount();
    MarkerMapFile* a = MarkerMapFileRegistry::acquire(path);
    MarkerMapFile* b = MarkerMapFileRegistry::acquire(path);
    MarkerMapFile* c = MarkerMapFileRegistry::acquire(dir.path() + "/./shared.mm");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    MarkerMapFileRegistry::release(a);
    EXPECT_EQ(b->markerCount(), 1);
    MarkerMapFileRegistry::release(b);
    MarkerMapFileRegistry::release(c);
    EXPECT_EQ(MarkerMapFileRegistry::openCount(), before);
    EXPECT_EQ(MarkerMapFileRegistry::acquire(dir.filePath("none.mm")), nullptr);
}

// Opens a map of five markers on two chromosomes with the identity mapping. The file name is
// relative and is resolved against the directory given to open(). Field 2 is text and field 3
// holds integers.
class MarkerMapTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        path = dir.filePath("map.mm");
        writeMap(path, {"1", "1", "1", "2", "2"}, {1, 2, 3, 4, 5}, [](MarkerMapWriter& w) {
            ASSERT_TRUE(w.writeTextField("dbSNP RSID", {"a", "b", "c", "d", "e"}));
            ASSERT_TRUE(w.writeIntField("Identifier", {1, 2, 3, 4, 5}));
        });
        map.setFileName("map.mm");
        map.setColMapping({0, 1, 2, 3, 4});
        ASSERT_TRUE(map.open(dir.path()));
    }
    void TearDown() override { map.close(); }

    QTemporaryDir dir;
    QString path;
    MarkerMap map;
};

// A run covers the rows from first up to but not including end, so chromosome 2 spans 3 to 5 and
// has the 2 markers shown in the summary.
TEST_F(MarkerMapTest, SummaryAndRuns)
{
    EXPECT_EQ(map.summaryText(true), "5 markers from chromosomes: 1(3), 2(2)");
    EXPECT_EQ(map.summaryText(false), "5 markers from chromosomes: 1, 2");
    const QList<ChromosomeRun> runs = map.chromosomeRuns();
    ASSERT_EQ(runs.size(), 2);
    EXPECT_EQ(runs[1].chromosome, "2");
    EXPECT_EQ(runs[1].first, 3);
    EXPECT_EQ(runs[1].end, 5);
    EXPECT_EQ(map.identifierField(), 2);
    EXPECT_EQ(map.fieldMaxCharWidth(3), -1);
    EXPECT_EQ(map.fieldTextView(2, nullptr).value(4), "e");
}

// The mapping comes from an options document: an entry past the file's
// markers is no marker, never a read past the field's block.
TEST_F(MarkerMapTest, ViewsReadEntriesPastTheFileAsNoMarker)
{
    // Entry 4 is the last marker and 5 the first value out of range. Unmapped rows read as missing
    // text or as INT_MIN.
    map.setColMapping({4, 5, 1000000, -1, 0});
    ColumnView<QByteArray> texts = map.fieldTextView(2, nullptr);
    ColumnView<int> ids = map.fieldIntView(3, nullptr);
    ASSERT_EQ(texts.size(), 5);
    EXPECT_EQ(texts.value(0), "e");
    EXPECT_EQ(ids.value(0), 5);
    for (int i = 1; i < 4; ++i) {
        EXPECT_TRUE(texts.rowMissing(i)) << i;
        EXPECT_EQ(ids.value(i), INT_MIN) << i;
    }
    EXPECT_EQ(texts.value(4), "a");
}

// Of six 20-character names the summary lists two and ends with an ellipsis, yet the marker count
// still covers all six.
TEST_F(MarkerMapTest, LongChromosomeNamesAreCut)
{
    const QString longPath = dir.filePath("long.mm");
    QVector<QByteArray> chromosomes;
    for (int i = 0; i < 6; ++i)
        chromosomes << QByteArray(20, char('a' + i));
    writeMap(longPath, chromosomes, {1, 2, 3, 4, 5, 6});
    MarkerMap longMap;
    longMap.setFileName(longPath);
    longMap.setColMapping({0, 1, 2, 3, 4, 5});
    ASSERT_TRUE(longMap.open(QString()));
    EXPECT_EQ(longMap.summaryText(false), "6 markers from chromosomes: " + QString(20, 'a') + ", " +
                                              QString(20, 'b') + ", ...");
    longMap.close();
}

// The derived maps are new objects owned by the caller, and the result is null when no row would
// keep a marker.
TEST_F(MarkerMapTest, RemappingAndUnmappedRecords)
{
    map.setColMapping({5 - 5, 1, 2});
    EXPECT_EQ(map.remapped({}), nullptr);
    EXPECT_EQ(map.remapped({-1, -1}), nullptr);
    // The list picks entries of the current mapping, with -1 for none. In value() the field comes
    // before the row, so value(1, 0) is the position of marker 2, which is 3.
    std::unique_ptr<MarkerMap> r(map.remapped({2, -1}));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->colMapping(), (QVector<int>{2, -1}));
    EXPECT_EQ(r->value(0, 1), "");
    EXPECT_EQ(r->value(1, 0), "3");

    map.setColMapping({3, 4});
    std::unique_ptr<MarkerMap> padded(map.withLeadingUnmapped(2));
    EXPECT_EQ(padded->colMapping(), (QVector<int>{-1, -1, 3, 4}));
    int count = 0;
    std::unique_ptr<MarkerMap> trimmed(padded->withoutLeadingUnmapped(&count));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(trimmed->colMapping(), (QVector<int>{3, 4}));
    padded->setColMapping({-1, -1});
    // The count is set even when nothing remains and null is returned.
    EXPECT_EQ(padded->withoutLeadingUnmapped(&count), nullptr);
    EXPECT_EQ(count, 2);
}

// The fixture's map has the same file open. If the second close released again, it would take away
// the reference that map still relies on.
TEST_F(MarkerMapTest, SecondCloseReleasesNothing)
{
    const int before = MarkerMapFileRegistry::openCount();
    MarkerMap other;
    other.setFileName(path);
    other.setColMapping({0});
    ASSERT_TRUE(other.open(QString()));
    other.close();
    other.close();
    EXPECT_EQ(MarkerMapFileRegistry::openCount(), before);
    EXPECT_EQ(map.markerCount(), 5) << "the first map's reference survives";
}

// Fields 0 and 1 are what the side file holds, so once close() has waited for them the file must
// exist. TearDown then closes the map a second time.
TEST_F(MarkerMapTest, BackgroundAndWaitedLoads)
{
    map.loadFields({0, 1, 2}, true);
    map.loadFields({0, 1}, false);
    map.close(); // waits for the loader
    EXPECT_TRUE(QFile::exists(path + ".cache"));
}

// Addresses are compared because the registry and each map must refer to the one shared
// description.
TEST(MarkerMapMetaTest, ClassDescription)
{
    MarkerMapMeta& meta = MarkerMapMeta::instance();
    EXPECT_STREQ(meta.className(), "MarkerMap");
    ASSERT_EQ(meta.fields.size(), 2);
    EXPECT_EQ(VMetaClassRegistry::instance().find("MarkerMap"), &meta);
    EXPECT_GT(meta.pointerMetaTypeId(), 0);
    MarkerMap m;
    EXPECT_EQ(m.metaClass(), &meta);
}

} // namespace
