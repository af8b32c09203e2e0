/*
 * Tests the C++ writer class, from its choice of storage form for given values to what it leaves
 * on disk when finished, discarded or refused. A new file is written beside its target and takes
 * the target's name on finish, so several tests look at the directory as well as at the contents.
 * Results are checked through raw SQL and the format checker, and one long test also goes through
 * the reader and its views and copies the columns into a second file. Failure reasons come from
 * DsfWriter::lastError, which is read right after the call concerned.
 */
#include "core/datasets/DataView.h"
#include "core/datasets/DsfDataSet.h"
#include "core/datasets/DsfWriter.h"
#include "core/datasets/GenotypeColumnView.h"
#include "core/framework/VProgress.h"
#include "DsfFixtures.h"
#include "DsfTestSupport.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cfloat>
#include <climits>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

class DsfWriterTest : public ::testing::Test
{
protected:
    // Runs before the fixture's members are destroyed, so files opened by a data set are closed
    // before the temporary directory is deleted.
    void TearDown() override { closeAllDsfFiles(); }
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    QTemporaryDir dir;
};

// Unreadable files give a marker text instead of an empty array; otherwise a file that has
// vanished would compare equal to one that is empty.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// Records every position reported to it.
class RecordingProgress : public VProgress
{
public:
    void setProgress(int progress) override { reported.append(progress); }
    // Turns true once more than cancelAt positions have been recorded: with 1, the first report
    // passes and the second one cancels. The default of -1 means no cancel.
    bool wasCanceled() const override { return cancelAt >= 0 && reported.size() > cancelAt; }
    QVector<int> reported;
    int cancelAt = -1;
};

TEST_F(DsfWriterTest, FinishWithoutLabelsWritesDefaultLabels)
{
    const QString file = path("default.dsf");
    DsfWriter writer(file, "Results", 3);
    ASSERT_TRUE(writer.isOpen());
    const int values[3] = {1, 2, 3};
    ASSERT_TRUE(writer.writeIntColumn("n", values, 0));
    EXPECT_FALSE(QFile::exists(file)); // written beside the target until finished
    ASSERT_TRUE(writer.finish());
    EXPECT_FALSE(writer.isOpen());
    // The default labels are the row numbers counted from 1, under the header Label.
    EXPECT_EQ(rawValue(file, "SELECT group_concat(label) FROM row_data").toByteArray(), "1,2,3");
    EXPECT_EQ(rawValue(file, "SELECT value FROM meta_data WHERE name='row_label_header'").toByteArray(), "Label");
    EXPECT_EQ(checkDsfFile(file), QString());
    // One file in the directory means that the temporary one is gone. Hidden entries are counted
    // too, in case its name starts with a dot.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST_F(DsfWriterTest, TextColumnsAreDictionaryEncoded)
{
    const QString file = path("texts.dsf");
    DsfWriter writer(file, "Results", 6);
    // Categories are numbered in order of first appearance: a is 0, b is 1 and the question mark
    // is 2. Three of them fit two-bit codes, so the column becomes type 21.
    ASSERT_TRUE(writer.writeCategoricalColumn("small", {"a", "b", "a", "?", "b", "a"}, 0));
    // Five distinct texts are one too many for two-bit codes, so this column falls back to type 5
    // with a 32-bit index per row. The format given by the caller is kept.
    ASSERT_TRUE(writer.writeCategoricalColumn("wide", {"a", "b", "c", "d", "e", "a"}, 2));
    // No value is 2, the mark for missing, so plain bits are enough and the column is stored as
    // type 1. The next column has a single 2 and therefore needs the coded form.
    ASSERT_TRUE(writer.writeBoolColumnWithMissing("b3", {0, 1, 1, 0, 0, 0}));
    ASSERT_TRUE(writer.writeBoolColumnWithMissing("bm", {0, 2, 1, 0, 0, 0}));
    ASSERT_TRUE(writer.writeRowLabels("", QVector<QByteArray>{"1", "2", "3", "4", "5", "6"}, false));
    ASSERT_TRUE(writer.finish());
    EXPECT_EQ(checkDsfFile(file), QString());
    EXPECT_EQ(rawValue(file, "SELECT type FROM col_data WHERE id=1").toInt(), 21);
    EXPECT_EQ(rawBlob(file, "SELECT string_values FROM col_data WHERE id=1"), QByteArray("a\0b\0?\0", 6));
    // The first four codes 0, 1, 0, 2 fill a byte from the low end: 1 << 2 is 0x04 and 2 << 6 is
    // 0x80, together 0x84. Codes 1 and 0 of the last two rows give 0x01.
    EXPECT_EQ(rawBlob(file, "SELECT data FROM col_data WHERE id=1"), QByteArray("\x84\x01", 2));
    EXPECT_EQ(rawValue(file, "SELECT type || '/' || format FROM col_data WHERE id=2").toByteArray(), "5/2");
    EXPECT_EQ(rawBlob(file, "SELECT data FROM col_data WHERE id=2"),
              QByteArray("\0\0\0\0\1\0\0\0\2\0\0\0\3\0\0\0\4\0\0\0\0\0\0\0", 24));
    EXPECT_EQ(rawValue(file, "SELECT type || '/' || format FROM col_data WHERE id=3").toByteArray(), "1/0");
    // Rows 1 and 2 are true, so bits 1 and 2 are set: 2 + 4 = 6.
    EXPECT_EQ(rawBlob(file, "SELECT data FROM col_data WHERE id=3"), QByteArray("\x06", 1));
    // A coded boolean stores no category list, because format 3 already fixes what its codes mean.
    EXPECT_EQ(rawValue(file, "SELECT type || '/' || format || '/' || typeof(string_values) FROM col_data WHERE id=4")
                  .toByteArray(),
              "21/3/null");
    // Code 2 in row 1 gives 0x08 and code 1 in row 2 gives 0x10, together 0x18. Rows 4 and 5 fill
    // the second byte with zeros.
    EXPECT_EQ(rawBlob(file, "SELECT data FROM col_data WHERE id=4"), QByteArray("\x18\x00", 2));
    EXPECT_EQ(rawValue(file, "SELECT value FROM meta_data WHERE name='row_label_header'").toByteArray(), "");
}

TEST_F(DsfWriterTest, ProgressEveryHundredRowsAndCancel)
{
    DsfWriter writer(path("progress.dsf"), "p", 250);
    QVector<QByteArray> labels(250, "x");
    RecordingProgress progress;
    pushProgress(&progress);
    EXPECT_TRUE(writer.writeRowLabels("h", labels, true));
    EXPECT_EQ(progress.reported, (QVector<int>{0, 100, 200}));
    writer.discard();

    DsfWriter canceled(path("cancel.dsf"), "p", 250);
    progress.reported.clear();
    // The report of position 100 is the second one and switches the cancel on.
    progress.cancelAt = 1;
    EXPECT_FALSE(canceled.writeRowLabels("h", labels, true));
    // A cancel makes the call return false but leaves the error text empty, which is how a caller
    // can tell it from a failure.
    EXPECT_EQ(DsfWriter::lastError(), QString());
    // The stack holds a plain pointer to this local object, so it has to come off before the test
    // returns.
    progressStack().removeAll(&progress);
}

TEST_F(DsfWriterTest, DiscardKeepsThePreviousFileAndRollsBackAppends)
{
    const QString file = path("keep.dsf");
    const int one[2] = {1, 2};
    ASSERT_FALSE(writeDsfFixture(file, 2, [&](DsfWriter& w) { w.writeIntColumn("old", one, 0); }).isEmpty());
    {
        DsfWriter replacing(file, "new", 2);
        ASSERT_TRUE(replacing.writeIntColumn("new", one, 0));
        EXPECT_TRUE(replacing.discard());
    }
    // The replacement was never given the target's name, so the older file still answers with its
    // own column.
    EXPECT_EQ(rawValue(file, "SELECT group_concat(name) FROM col_data").toByteArray(), "old");
    {
        DsfWriter unfinished(file, "new", 2); // destroyed without finish
    }
    // Destroying an unfinished writer has the same effect as discarding it; the file count below
    // shows that its temporary file went as well.
    EXPECT_EQ(rawValue(file, "SELECT group_concat(name) FROM col_data").toByteArray(), "old");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);

    std::unique_ptr<DsfWriter> append(DsfWriter::openExisting(file));
    ASSERT_TRUE(append->isOpen());
    EXPECT_EQ(append->rowCount(), 2);
    ASSERT_TRUE(append->writeIntColumn("added", one, 0));
    EXPECT_TRUE(append->discard());
    // Rolling back the append leaves the one original column.
    EXPECT_EQ(rawValue(file, "SELECT count(*) FROM col_data").toInt(), 1);
    // The new writer is opened before reset destroys the old one, so this works because discard
    // has already let go of the file.
    append.reset(DsfWriter::openExisting(file));
    ASSERT_TRUE(append->writeIntColumn("added", one, 0));
    EXPECT_TRUE(append->finish());
    EXPECT_EQ(rawValue(file, "SELECT group_concat(name) FROM col_data").toByteArray(), "old,added");
    // After an append the fingerprints are chained, which the checker has to be told.
    EXPECT_EQ(checkDsfFile(file, true), QString());
}

// Finishing a file removes the header side file of the file it replaces,
// and nothing else that carries that name.
TEST_F(DsfWriterTest, FinishRemovesOnlyAHeaderSideFileOfItsName)
{
    const int one[1] = {1};
    const QString other = writeDsfFixture(path("other.dsf"), 1, [&](DsfWriter& w) { w.writeIntColumn("o", one, 0); });
    ASSERT_FALSE(other.isEmpty());
    QByteArray sideFile;
    {
        // QDataStream writes big-endian by default, so the content begins with the bytes 00 00 BE
        // E2.
        QDataStream out(&sideFile, QIODevice::WriteOnly);
        out << quint32(0xBEE2) << quint32(2) << QByteArray("o") << qint32(2) << qint32(0);
    }
    struct Case
    {
        const char* what;
        QByteArray content;
        bool removed;
    };
    // The four files carry the same name in turn, so the decision to remove has to come from the
    // content. A data set or document that happens to be called like a side file must survive, and
    // so must an empty file.
    const std::vector<Case> cases = {
        {"header side file", sideFile, true},
        {"data set", fileBytes(other), false},
        {"options document", "<!DOCTYPE VTD><VTD>\n</VTD>\n", false},
        {"empty file", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString cache = path("out.dsf.cache");
        QFile file(cache);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.content);
        file.close();
        // From the second case on, this replaces the out.dsf left by the case before.
        DsfWriter writer(path("out.dsf"), "s", 1);
        ASSERT_TRUE(writer.writeIntColumn("n", one, 0));
        ASSERT_TRUE(writer.finish());
        EXPECT_EQ(QFile::exists(cache), !c.removed);
        // A kept file must also be unchanged, byte for byte.
        if (!c.removed)
            EXPECT_EQ(fileBytes(cache), c.content);
    }
}

// The older file's journal, WAL and shared-memory files would be rolled into
// the new file by the next open: they go before it takes the name. Something
// there that is no regular file is refused before anything is written.
TEST_F(DsfWriterTest, TheOlderFilesJournalGoesAndAnOddOneIsRefused)
{
    const int one[1] = {1};
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        SCOPED_TRACE(suffix);
        const QString target = path("out.dsf"), side = target + QLatin1String(suffix);
        QFile file(side);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("older pages");
        file.close();
        DsfWriter writer(target, "s", 1);
        ASSERT_TRUE(writer.writeIntColumn("n", one, 0));
        ASSERT_TRUE(writer.finish());
        EXPECT_FALSE(QFile::exists(side));

        // The name is free again after the finish above, so a directory can take it and play the
        // entry that is no regular file.
        ASSERT_TRUE(QDir().mkdir(side));
        DsfWriter refused(target, "s", 1);
        // The refusal comes from the constructor, before any column has been handed over.
        EXPECT_FALSE(refused.isOpen());
        EXPECT_EQ(DsfWriter::lastError(),
                  QStringLiteral("The output file %1 cannot be written: its side file %2 is not a regular file.")
                      .arg(target, side));
        // Removed so that the next suffix meets just the finished out.dsf from this round.
        ASSERT_TRUE(QDir().rmdir(side));
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST_F(DsfWriterTest, RefusedPathsAndTexts)
{
    DsfWriter missing(path("no/such/dir/x.dsf"), "s", 1);
    EXPECT_FALSE(missing.isOpen());
    // The text is SQLite's own message, passed on without a prefix.
    EXPECT_EQ(DsfWriter::lastError(), "unable to open database file");

    const QString input = writeDsfFixture(path("input.dsf"), 1, [](DsfWriter&) {});
    QString error;
    std::unique_ptr<DsfDataSet> set(openDsfDataSet("in", input, &error));
    ASSERT_TRUE(set);
    // The data set above is still alive and has this file in use. Replacing the file would pull it
    // away from under its reader, so the writer declines and leaves it in place.
    DsfWriter overInput(input, "s", 1);
    EXPECT_FALSE(overInput.isOpen());
    EXPECT_TRUE(DsfWriter::lastError().contains("open as an input"));
    EXPECT_TRUE(QFile::exists(input));

    DsfWriter writer(path("nul.dsf"), "s", 2);
    const int values[2] = {1, 2};
    // The explicit length keeps the NUL inside the array; without it the name would end after the
    // a.
    EXPECT_FALSE(writer.writeIntColumn(QByteArray("a\0b", 3), values, 0));
    EXPECT_TRUE(DsfWriter::lastError().contains("NUL"));
    // Stored categories are ended by NULs, so a NUL inside one would split it into two entries and
    // shift the numbers of those after it.
    EXPECT_FALSE(writer.writeCategoricalColumn("c", {QByteArray("x\0y", 3), "z"}, 0));
    EXPECT_FALSE(writer.writeRowLabels("h", {"ok", QByteArray("\0", 1)}, false));
    // The number of labels must equal the row count, which is 2 here.
    EXPECT_FALSE(writer.writeRowLabels("h", {"only one"}, false));
    // A sign-extended format keeps its low three bits.
    EXPECT_TRUE(writer.writeIntColumn("f", values, -4));
    // The refused label calls have stored nothing, so the labels can still be written and the file
    // finished.
    EXPECT_TRUE(writer.writeDefaultRowLabels(""));
    EXPECT_TRUE(writer.finish());
    EXPECT_EQ(rawValue(path("nul.dsf"), "SELECT group_concat(name || ':' || format) FROM col_data").toByteArray(),
              "f:4");
}

// Every stored type and missing value, written, read back through the data
// set and the views, and passed by the format checker.
TEST_F(DsfWriterTest, RoundTripThroughTheReaderAndViews)
{
    const QString file = path("round.dsf");
    {
        DsfWriter writer(file, "Round", 5);
        // In the three numeric arrays the second row holds the value that stands for missing:
        // INT_MIN, minus infinity and -FLT_MAX.
        const int ints[5] = {1, INT_MIN, -3, 4, 0};
        const double doubles[5] = {0.25, -INFINITY, 1e300, -0.0, 7};
        const float floats[5] = {1.5f, -FLT_MAX, 0, 2, 3};
        QVector<char> flags{1, 0, 0, 1, 1};
        ASSERT_TRUE(writer.writeIntColumn("int", ints, 0));
        ASSERT_TRUE(writer.writeDoubleColumn("double", doubles, 0));
        ASSERT_TRUE(writer.writeFloatColumn("float", floats, 0));
        ASSERT_TRUE(writer.writeBoolColumn("bits", flags, 0));
        ASSERT_TRUE(writer.writeBoolColumnWithMissing("coded", {1, 2, 0, 0, 1}));
        // Four distinct genotypes just fit two-bit codes, while the five texts of the next column
        // do not and become 32-bit indexes.
        ASSERT_TRUE(writer.writeCategoricalColumn("geno", {"A_G", "G_G", "?_?", "A_G", "A_A"}, 1));
        ASSERT_TRUE(writer.writeCategoricalColumn("many", {"p", "q", "r", "s", "t"}, 0));
        const int idx[5] = {0, 1, 1, 0, 1};
        // This overload takes ready-made indexes with their category list, so the writer does not
        // have to build the dictionary.
        ASSERT_TRUE(writer.writeCategoricalColumn("idx", idx, 5, {"yes", "?"}, 0));
        ASSERT_TRUE(writer.writeRowLabels("Sample", {"s1", "s2", "s3", "s4", "s5"}, false));
        ASSERT_TRUE(writer.finish());
    }
    EXPECT_EQ(checkDsfFile(file), QString());

    QString error;
    std::unique_ptr<DsfDataSet> set(openDsfDataSet("d", file, &error));
    ASSERT_TRUE(set && set->open());
    DataView view;
    view.setDataSet(set.get());
    ASSERT_EQ(view.columnCount(), 8);
    EXPECT_EQ(view.rowLabel(4), "s5");
    EXPECT_EQ(ColumnView<int>(view, 0).toVector(), (QVector<int>{1, INT_MIN, -3, 4, 0}));
    EXPECT_EQ(ColumnView<double>(view, 1).toVector(), (QVector<double>{0.25, -INFINITY, 1e300, -0.0, 7}));
    EXPECT_EQ(ColumnView<float>(view, 2).toVector(), (QVector<float>{1.5f, -FLT_MAX, 0, 2, 3}));
    EXPECT_EQ(ColumnView<char>(view, 3).toVector(), (QVector<char>{1, 0, 0, 1, 1}));
    ColumnView<QByteArray> coded(view, 4);
    // The stored code is 2 and the file has no category list for this column, yet the reader
    // supplies the text for missing.
    EXPECT_EQ(coded.value(1), "?");
    EXPECT_EQ(view.columnValueKind(4), 0);
    // This column and the one before share type 21; the format, 1 against 3, is what gives them
    // different value kinds.
    EXPECT_EQ(view.columnValueKind(5), 4);
    EXPECT_EQ(view.columnType(6), 5);
    EXPECT_EQ(view.cellText(4, 6), "t");
    // Row 1 has index 1, whose category is the question mark, and that text counts as missing.
    EXPECT_TRUE(ColumnView<QByteArray>(view, 7).isMissing(1));

    // A view column copied into a new file keeps what it holds.
    const QString copyFile = path("copy.dsf");
    {
        DsfWriter copy(copyFile, "Copy", 5);
        for (int c = 0; c < view.columnCount(); ++c)
            ASSERT_TRUE(copy.writeViewColumn(view, c, QString())) << c;
        ASSERT_TRUE(copy.writeRowLabels("Sample", view.rowLabelView(), false));
        ASSERT_TRUE(copy.finish());
    }
    EXPECT_EQ(checkDsfFile(copyFile), QString());
    // Type and format of all eight columns come through the copy in order, including the choice
    // between two-bit codes and 32-bit indexes.
    EXPECT_EQ(rawValue(copyFile, "SELECT group_concat(type || '/' || format) FROM col_data").toByteArray(),
              "2/0,3/0,4/0,1/0,21/3,21/1,5/0,21/0");
    EXPECT_EQ(rawBlob(copyFile, "SELECT data FROM col_data WHERE id=1"),
              rawBlob(file, "SELECT data FROM col_data WHERE id=1"));
    // The coded boolean keeps its packed bytes, so the missing value in row 1 is not turned into
    // false on the way.
    EXPECT_EQ(rawBlob(copyFile, "SELECT data FROM col_data WHERE id=5"),
              rawBlob(file, "SELECT data FROM col_data WHERE id=5"));
    set->close();
}

} // namespace
