/*
 * Checks how a DSF file is opened, shared, cached and closed, using small files written on the
 * spot and then altered by SQL or file operations. Data sets opened on one path work through one
 * reader, found by that path, and its connection lasts until the last of them closes. Tests that
 * must see the file read afresh therefore close the data set and then call closeAllDsfFiles().
 * Header cache writing and the column cache budget are process-wide settings, so a test that
 * changes one has to see it put back.
 */
#include "core/datasets/DsfDataSet.h"
#include "core/datasets/DsfFileReader.h"
#include "DsfFixtures.h"
#include "DsfTestSupport.h"
#include "tests/support/PeerRequirement.h"

#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <climits>
#include <gtest/gtest.h>
#include <memory>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/fsuid.h>
#include <unistd.h>
#include <atomic>
#include <thread>
#include <vector>

namespace {

// Holds the temporary directory and the file builders shared by the tests. TearDown runs after a
// failed ASSERT as well, so neither open files nor the header cache setting reach the next test.
class DsfFileReaderTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        closeAllDsfFiles();
        DsfFileReader::setHeaderCacheWriting(false);
    }
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    // Three columns: int32 "n", genotype "g", boolean-coded "b".
    QString threeColumns(const char* name)
    {
        // Row 1 of n is INT_MIN, the missing int, and the three genotypes are all different, so g
        // gets three categories in row order.
        return writeDsfFixture(path(name), 3, [](DsfWriter& w) {
            const int ints[3] = {4, INT_MIN, 6};
            w.writeIntColumn("n", ints, 0);
            w.writeCategoricalColumn("g", {"A_G", "G_G", "?_?"}, 1);
            w.writeBoolColumnWithMissing("b", {0, 1, 2});
        });
    }

    // Writes a header side file by hand: magic number, version, then name, type and format for
    // each record. Type 2 and format 0 are what an int column has, so only the names, the version
    // or the length can make it disagree with the database. records must not exceed the number of
    // names. A failed ASSERT leaves just this helper, not the calling test.
    static void writeSideFile(const QString& dsf, quint32 version, const QList<QByteArray>& names, int records)
    {
        QFile file(dsf + ".cache");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QDataStream out(&file);
        out << quint32(0xBEE2) << version;
        for (int k = 0; k < records; ++k)
            out << names[k] << qint32(2) << qint32(0);
    }

    QTemporaryDir dir;
};

TEST_F(DsfFileReaderTest, EveryFailedOpenSaysWhy)
{
    QFile garbage(path("garbage.dsf"));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write(QByteArray(4096, 'x'));
    garbage.close();
    // SQLite takes a zero-byte file for an empty database, so this one is refused for lacking the
    // DSF tables and not for its format.
    QFile empty(path("empty.dsf"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    // The least that passes as a DSF: a meta_data table with a row for 'DSF'. The files below add
    // one table at a time, so each open gets one step further before it fails.
    const char* dsfMeta = "CREATE TABLE meta_data (table_name TEXT, name TEXT, value TEXT, aux BLOB);"
                          "INSERT INTO meta_data VALUES ('DSF', 'name', 'd', NULL);";
    ASSERT_TRUE(execOnFile(path("other.db"), "CREATE TABLE t (x);"));
    ASSERT_TRUE(execOnFile(path("plain.db"),
                           "CREATE TABLE meta_data (table_name TEXT, name TEXT, value TEXT, aux BLOB);"
                           "INSERT INTO meta_data VALUES ('MM', 'x', 'y', NULL);"));
    ASSERT_TRUE(execOnFile(path("narrow.db"), "CREATE TABLE meta_data (table_name TEXT, name TEXT);"));
    ASSERT_TRUE(execOnFile(path("norows.db"), dsfMeta));
    ASSERT_TRUE(execOnFile(path("nocols.db"),
                           QString(dsfMeta) + "CREATE TABLE row_data (id INTEGER PRIMARY KEY, label TEXT);"));
    // Both tables exist here, but col_data ends at format, so the query for the columns is what
    // fails.
    ASSERT_TRUE(execOnFile(path("nodata.db"), QString(dsfMeta) +
                                                  "CREATE TABLE row_data (id INTEGER PRIMARY KEY, label TEXT);"
                                                  "CREATE TABLE col_data (id INTEGER PRIMARY KEY, name TEXT, type INT, "
                                                  "format INT); INSERT INTO col_data VALUES (1, 'c', 2, 0);"));
    const QString invalid = QStringLiteral("%1 does not appear to be a valid DSF.");
    struct Case
    {
        QString file;
        QString reason; // %1 = the file
    };
    // Up to narrow.db the file is not recognised as a DSF and gets the general text. From
    // norows.db on it is recognised, and SQLite's own message is passed on. The directory and the
    // device are turned away for not being regular files.
    const std::vector<Case> cases = {
        {path("none.dsf"), "%1 does not exist."},
        {garbage.fileName(), invalid},
        {empty.fileName(), invalid},
        {path("other.db"), invalid},
        {path("plain.db"), invalid},
        {path("narrow.db"), invalid},
        {path("norows.db"), "Unable to read %1: no such table: row_data."},
        {path("nocols.db"), "Unable to read %1: no such table: col_data."},
        {path("nodata.db"), "Unable to read %1: no such column: data."},
        {dir.path(), "%1 is not a regular file."},
        {"/dev/null", "%1 is not a regular file."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        // Preset so that a failure which leaves the text untouched shows up as "unchanged".
        QString error = "unchanged";
        EXPECT_EQ(openDsfDataSet("d", c.file, &error), nullptr);
        EXPECT_EQ(error, c.reason.arg(c.file));
        error = "unchanged";
        // The reader opened directly has to give the same reason as the data set function, since
        // callers use either.
        DsfFileReader reader;
        EXPECT_FALSE(reader.open(c.file, &error, false));
        EXPECT_EQ(error, c.reason.arg(c.file));
        EXPECT_EQ(findDsfFile(c.file), nullptr);
    }
}

TEST_F(DsfFileReaderTest, ColumnKindsAndBlocks)
{
    const QString file = threeColumns("kinds.dsf");
    ASSERT_FALSE(file.isEmpty());
    QString error;
    std::unique_ptr<DsfDataSet> set(openDsfDataSet("d", file, &error));
    ASSERT_TRUE(set) << error.toStdString();
    ASSERT_TRUE(set->open());
    EXPECT_EQ(set->rowCount(), 3);
    EXPECT_EQ(set->columnCount(), 3);
    EXPECT_EQ(set->rowLabelHeader(), "Id");
    // The labels are r1 to r3, so the widest has 2 characters.
    EXPECT_EQ(set->rowLabelMaxWidth(), 2);
    EXPECT_EQ(set->rowLabel(2), "r3");
    // g and b share type 21 and are told apart by format alone, 1 against 3, which gives them
    // different value and storage kinds. Anything that goes by the type only would mix them up.
    const struct {
        int column;
        const char* name;
        int type, format, valueKind, storageKind;
    } columns[] = {{0, "n", 2, 0, 1, 1}, {1, "g", 21, 1, 4, 5}, {2, "b", 21, 3, 0, 0}};
    for (const auto& c : columns) {
        EXPECT_EQ(set->columnName(c.column), c.name);
        EXPECT_EQ(set->columnType(c.column), c.type) << c.name;
        EXPECT_EQ(set->columnFormat(c.column), c.format) << c.name;
        EXPECT_EQ(set->columnValueKind(c.column), c.valueKind) << c.name;
        EXPECT_EQ(set->columnStorageKind(c.column), c.storageKind) << c.name;
    }
    // These kinds follow from type and format without a data set, so they also cover types 4 and
    // 5, which the fixture does not contain.
    EXPECT_EQ(DataSet::valueKind(5, 0), 3);
    EXPECT_EQ(DataSet::storageKind(5, 0), 4);
    EXPECT_EQ(DataSet::storageKind(4, 0), 2);
    EXPECT_EQ(set->columnCategories(1), (QVector<QByteArray>{"A_G", "G_G", "?_?"}));
    EXPECT_TRUE(set->columnCategories(0).isEmpty());
    // The boolean column has type 21 like the genotypes but no category list.
    EXPECT_TRUE(set->columnCategories(2).isEmpty());

    ColumnBlockHold ints(set->column(0));
    EXPECT_TRUE(ints->isMissing(1));
    EXPECT_EQ(ints->intValue(2), 6);
    // The first hold is still alive here, so equal pointers mean one shared block and not a freed
    // address used again.
    ColumnBlockHold again(set->column(0));
    EXPECT_EQ(again.get(), ints.get()); // served from the cache
    DsfFileReader* reader = set->fileReader();
    EXPECT_EQ(reader->readIntColumn(0), (QVector<int>{4, INT_MIN, 6}));
    EXPECT_EQ(reader->readTextColumn(1), (QVector<QByteArray>{"A_G", "G_G", "?_?"}));
    EXPECT_EQ(reader->readByteColumn(2), (QVector<char>{0, 1, 2}));
    // Asking an int column for doubles gives an empty result, not converted numbers.
    EXPECT_TRUE(reader->readDoubleColumn(0).isEmpty());
    set->close();
}

// The reader counts its open data sets. Here the count goes to 2, a repeated close of the first
// must not lower it twice, and the connection ends with the close of the second.
TEST_F(DsfFileReaderTest, TwoOpensShareOneReaderAndCloseReleasesOnlyOwnHolds)
{
    const QString file = threeColumns("shared.dsf");
    QString error;
    std::unique_ptr<DsfDataSet> first(openDsfDataSet("a", file, &error));
    std::unique_ptr<DsfDataSet> second(openDsfDataSet("b", file, &error));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->fileReader(), second->fileReader());
    EXPECT_EQ(findDsfFile(file), first->fileReader());
    ASSERT_TRUE(first->open());
    ASSERT_TRUE(second->open());
    EXPECT_EQ(first->fileReader()->connections, 2);
    // This hold belongs to the test and is given back at the end, which keeps the block valid
    // after the reader has dropped its own.
    ColumnBlock* names = first->fileReader()->nameBlock();
    ASSERT_TRUE(names);
    const int held = names->refCount.loadAcquire();
    first->close();
    first->close(); // a second close of the same data set takes nothing more
    // Had the second close of first been counted, the reader would already be disconnected while
    // second still uses it.
    EXPECT_TRUE(second->fileReader()->isConnected());
    second->close();
    EXPECT_FALSE(second->fileReader()->isConnected());
    // The reader's own hold went, the caller's stayed.
    EXPECT_EQ(names->refCount.loadAcquire(), held - 1);
    // Gives back the hold taken by nameBlock(); nothing else does it.
    names->release();
}

TEST_F(DsfFileReaderTest, MissingWidthIsAddedOnceFromTheLabels)
{
    const QString file = threeColumns("width.dsf");
    ASSERT_TRUE(execOnFile(file, "DELETE FROM meta_data WHERE name='row_label_max_char_width'"));
    QString error;
    std::unique_ptr<DsfDataSet> set(openDsfDataSet("d", file, &error));
    ASSERT_TRUE(set->open());
    // With the width row gone there is something to add to the file, so it is opened for writing.
    EXPECT_FALSE(set->fileReader()->readOnly);
    // The width is unknown until labels are read: -1 before the rowLabel() call, 2 after it.
    // Swapping these lines would lose the check.
    EXPECT_EQ(set->rowLabelMaxWidth(), -1);
    EXPECT_EQ(set->rowLabel(0), "r1");
    EXPECT_EQ(set->rowLabelMaxWidth(), 2);
    set->close();
    closeAllDsfFiles();
    // Queried from the file itself after everything is closed, so the row must really have been
    // stored. Both its value and its aux column hold 2.
    EXPECT_EQ(rawValue(file, "SELECT value || '/' || aux FROM meta_data WHERE name='row_label_max_char_width'")
                  .toByteArray(),
              "2/2");
    // The row exists now, so the second open has nothing to write, stays read-only and knows the
    // width before any label is read.
    std::unique_ptr<DsfDataSet> again(openDsfDataSet("d", file, &error));
    EXPECT_TRUE(again->fileReader()->readOnly);
    EXPECT_EQ(again->rowLabelMaxWidth(), 2);
}

TEST_F(DsfFileReaderTest, HeaderSideFileIsUsedOnlyWhenItMatches)
{
    // Hides the fixture's method of the same name: these are three int columns c0 to c2 with a
    // single row.
    const auto threeColumns = [](DsfWriter& w) {
        const int one[1] = {1};
        for (const char* name : {"c0", "c1", "c2"})
            w.writeIntColumn(name, one, 0);
    };
    const QString file = writeDsfFixture(path("side.dsf"), 1, threeColumns);
    ASSERT_FALSE(file.isEmpty());
    // Opens the file, joins the three names and closes everything again, so each call goes back to
    // the disk. The name "side" exists only in the side file, so the middle name tells which
    // source was used.
    auto namesRead = [&] {
        QString error;
        std::unique_ptr<DsfDataSet> set(openDsfDataSet("d", file, &error));
        set->open();
        const QByteArray names = set->columnName(0) + "," + set->columnName(1) + "," + set->columnName(2);
        set->close();
        closeAllDsfFiles();
        return names;
    };
    // Version 2 with matching ends: read (the middle name comes from it).
    writeSideFile(file, 2, {"c0", "side", "c2"}, 3);
    EXPECT_EQ(namesRead(), "c0,side,c2");
    // Version 1: ignored.
    writeSideFile(file, 1, {"c0", "side", "c2"}, 3);
    EXPECT_EQ(namesRead(), "c0,c1,c2");
    // Truncated in its last record, or one record short: ignored.
    writeSideFile(file, 2, {"c0", "side", "c2"}, 3);
    QFile cut(file + ".cache");
    // The last record takes 14 bytes: 4 for the length of the name, 2 for "c2" and 4 each for type
    // and format. Cutting 3 leaves its format incomplete.
    cut.resize(cut.size() - 3);
    EXPECT_EQ(namesRead(), "c0,c1,c2");
    // Both records are whole, but two of them cannot describe three columns.
    writeSideFile(file, 2, {"c0", "side"}, 2);
    EXPECT_EQ(namesRead(), "c0,c1,c2");
    // Stale names: ignored.
    writeSideFile(file, 2, {"old", "side", "c2"}, 3);
    EXPECT_EQ(namesRead(), "c0,c1,c2");

    // With writing on, a header read from the database is stored as version 2.
    QFile::remove(file + ".cache");
    // Stays on until TearDown, so the foreign file and the FIFO further down are tested against
    // writing as well as reading.
    DsfFileReader::setHeaderCacheWriting(true);
    EXPECT_EQ(namesRead(), "c0,c1,c2");
    QFile side(file + ".cache");
    ASSERT_TRUE(side.open(QIODevice::ReadOnly));
    QDataStream in(&side);
    quint32 magic = 0, version = 0;
    QByteArray name;
    // Starts at -1 because the expected format is 0; a read that failed early would otherwise go
    // unnoticed.
    qint32 type = 0, format = -1;
    in >> magic >> version >> name >> type >> format;
    EXPECT_EQ(magic, 0xBEE2u);
    EXPECT_EQ(version, 2u);
    EXPECT_EQ(name, "c0");
    EXPECT_EQ(type, 2);
    EXPECT_EQ(format, 0);
    side.close();

    // Writing the file anew deletes its side file.
    writeDsfFixture(file, 1, [](DsfWriter&) {});
    EXPECT_FALSE(QFile::exists(file + ".cache"));

    // Another file under the side file's name is neither read nor replaced;
    // a FIFO there is not opened (the open would wait for a writer).
    ASSERT_FALSE(writeDsfFixture(file, 1, threeColumns).isEmpty());
    QFile other(file + ".cache");
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("<!DOCTYPE VTD><VTD>\n</VTD>\n");
    other.close();
    EXPECT_EQ(namesRead(), "c0,c1,c2");
    // Read back in full to show that the header writer left the foreign content alone.
    ASSERT_TRUE(other.open(QIODevice::ReadOnly));
    EXPECT_EQ(other.readAll(), "<!DOCTYPE VTD><VTD>\n</VTD>\n");
    other.close();
    ASSERT_TRUE(QFile::remove(file + ".cache"));
    ASSERT_EQ(mkfifo(QFile::encodeName(file + ".cache").constData(), 0600), 0);
    EXPECT_EQ(namesRead(), "c0,c1,c2");
    // Still not a regular file, so the FIFO was not replaced by a newly written side file either.
    EXPECT_FALSE(QFileInfo(file + ".cache").isFile());
}

TEST_F(DsfFileReaderTest, EmptyAndGappedColumnTables)
{
    // A file with two rows and no columns is valid and opens with a column count of 0.
    const QString empty = writeDsfFixture(path("nocols.dsf"), 2, [](DsfWriter&) {});
    QString error;
    std::unique_ptr<DsfDataSet> set(openDsfDataSet("d", empty, &error));
    ASSERT_TRUE(set);
    EXPECT_EQ(set->columnCount(), 0);

    const QString gapped = threeColumns("gaps.dsf");
    ASSERT_TRUE(execOnFile(gapped, "UPDATE col_data SET id = id + 10"));
    std::unique_ptr<DsfDataSet> gaps(openDsfDataSet("d", gapped, &error));
    ASSERT_TRUE(gaps);
    EXPECT_EQ(gaps->columnCount(), 0);
}

// Runs body on a thread of its own whose file access is checked as the given
// unprivileged user: leaving file-system uid 0 drops the file capabilities,
// so permissions bind that thread even in a root process (the switch is per
// thread, the rest of the process keeps its rights). False when the switch
// is refused.
template <typename Body>
bool onThreadOfFileSystemUser(uid_t user, Body body)
{
    bool switched = false;
    std::thread thread([&] {
        // setfsuid() reports no error; it returns the previous uid whether or not the change took
        // effect. The second call with the same uid therefore returns user only if the first one
        // worked.
        setfsuid(user);
        switched = uid_t(setfsuid(user)) == user; // answers the uid it replaces
        if (switched)
            body();
    });
    // The join has to come before switched is read, as the other thread writes it.
    thread.join();
    return switched;
}

TEST_F(DsfFileReaderTest, ReadOnlyInputStillOpensWithoutTheWidthRow)
{
    const QString file = threeColumns("readonly.dsf");
    // Without this row an open would normally want to write to the file, which is the case that
    // must not fail on a read-only input.
    ASSERT_TRUE(execOnFile(file, "DELETE FROM meta_data WHERE name='row_label_max_char_width'"));
    const QFile::Permissions dirPermissions = QFile::permissions(dir.path());
    QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    // A QTemporaryDir is open to its owner only. The other user needs the execute bits to reach
    // the file inside.
    QFile::setPermissions(dir.path(), dirPermissions | QFile::ExeGroup | QFile::ExeOther);
    QString error;
    std::unique_ptr<DsfDataSet> set;
    bool writable = true;
    bool opened = false;
    // May run on another thread, so it only records its results in the variables above and leaves
    // the checks to the test body.
    const auto open = [&] {
        // Tries a write open first, to prove that the permissions bind this thread; otherwise the
        // test would pass without testing anything. The leading :: is needed because the lambda is
        // itself named open.
        const int fd = ::open(QFile::encodeName(file).constData(), O_RDWR);
        writable = fd >= 0;
        if (fd >= 0)
            ::close(fd);
        set.reset(openDsfDataSet("d", file, &error));
        opened = set && set->open();
    };
    // An ordinary user is bound by the file's mode as it is. Root is not, so there the lambda runs
    // under uid 65534.
    if (geteuid() != 0)
        open();
    else if (!onThreadOfFileSystemUser(65534, open))
        SKIP_OR_FAIL_UNDER_CI("the file-system user cannot be switched to nobody");
    // Restored before the ASSERTs, since any of them may leave the test early.
    QFile::setPermissions(dir.path(), dirPermissions);
    ASSERT_FALSE(writable) << "the input is writable all the same";
    ASSERT_TRUE(opened) << error.toStdString();
    EXPECT_TRUE(set->fileReader()->readOnly);
    EXPECT_EQ(set->rowLabel(1), "r2");
    // The width is still worked out from the labels just read, though it cannot be stored.
    EXPECT_EQ(set->rowLabelMaxWidth(), 2);
    set->close();
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
}

} // namespace

namespace {

// Readers on several threads share one file while eviction runs; meant for
// the ThreadSanitizer build too.
TEST_F(DsfFileReaderTest, ConcurrentColumnReadsUnderEviction)
{
    // Column c holds the value c in all 64 rows and is named after it, so a block delivered for
    // the wrong column is seen at once.
    const QString file = writeDsfFixture(path("threads.dsf"), 64, [](DsfWriter& w) {
        QVector<int> values(64);
        for (int c = 0; c < 12; ++c) {
            values.fill(c);
            w.writeIntColumn("c" + QByteArray::number(c), values.constData(), 0);
        }
    });
    QString error;
    std::unique_ptr<DsfDataSet> set(openDsfDataSet("d", file, &error));
    ASSERT_TRUE(set && set->open());
    // The budget belongs to the one shared cache, so the old limit is kept and put back at the
    // end.
    const uint64_t before = ColumnCache::instance().limit();
    // 3 * (17 + 256) = 819 bytes, while the twelve columns hold 3072 bytes of values, so they
    // cannot all stay cached and the threads keep pushing out each other's columns.
    ColumnCache::setBudget(3 * (17 + 64 * 4));
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int step = 0; step < 300; ++step) {
                // 7 and 12 have no common factor, so each thread visits all twelve columns in
                // every 12 steps, starting at its own number: thread 1 reads columns 1, 8, 3 and
                // so on.
                const int c = (step * 7 + t) % 12;
                // The hold keeps the block alive while it is read, even if another thread's read
                // evicts it from the cache meanwhile.
                ColumnBlockHold block(set->column(c));
                if (!block.get() || block->intValue(63) != c || set->columnName(c) != "c" + QByteArray::number(c))
                    ++wrong;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
    set->close();
    ColumnCache::setBudget(before);
}

} // namespace
