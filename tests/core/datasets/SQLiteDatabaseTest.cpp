/*
 * Runs the SQLite wrapper against real database files: opening and closing, stepping through
 * statements, packing lists into blobs, reading blobs column by column, and locking between
 * connections. The usual path is to set fileName, open, prepare a statement, bind, step and read
 * the columns. Statements and blob handles hold their connection, so they have to be released
 * before close() can succeed. Each test works in a temporary directory of its own.
 */
#include "core/datasets/SQLiteDatabase.h"

#include <sqlite3.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Filled by keepWarning(). It is a global because a Qt message handler is a plain function and
// cannot capture anything.
QStringList warnings;

void keepWarning(QtMsgType, const QMessageLogContext&, const QString& message)
{
    warnings.append(message);
}

// The directory is a member, so it outlives the databases that a test body declares as locals and
// is removed after them.
class SQLiteDatabaseTest : public ::testing::Test
{
protected:
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    // A database with one table and the rows given as SQL values.
    void makeTable(SQLiteDatabase& db, const char* name)
    {
        // The name has to be set before open(). A failed ASSERT here leaves this helper but not
        // the calling test, which then goes on with an unusable database.
        db.fileName = path(name);
        ASSERT_TRUE(db.open(SQLiteDatabase::ReadWrite));
        ASSERT_TRUE(db.exec("CREATE TABLE t (id INTEGER PRIMARY KEY, v UNIQUE, b BLOB)"));
    }

    QTemporaryDir dir;
};

TEST_F(SQLiteDatabaseTest, ReadOnlyNeverCreatesWritableDoes)
{
    SQLiteDatabase db;
    db.fileName = path("new.db");
    // A read-only open of an absent file fails and leaves no file behind. The same object can then
    // be closed and reopened as writable, which does create the file.
    EXPECT_FALSE(db.open(SQLiteDatabase::ReadOnly));
    EXPECT_FALSE(QFile::exists(db.fileName));
    db.close();
    EXPECT_TRUE(db.open(SQLiteDatabase::ReadWrite));
    EXPECT_TRUE(db.isOpen());
    EXPECT_TRUE(db.exec("CREATE TABLE x (a)"));
    EXPECT_TRUE(db.tableExists("x"));
    EXPECT_FALSE(db.tableExists("y"));
    EXPECT_TRUE(db.close());
    EXPECT_TRUE(QFile::exists(db.fileName));
}

TEST_F(SQLiteDatabaseTest, CloseWithLiveStatementIsRefused)
{
    SQLiteDatabase db;
    makeTable(db, "busy.db");
    SQLiteStatement statement;
    ASSERT_TRUE(db.prepare(statement, "SELECT * FROM t"));
    // Emptied first, so that the count of one below covers just the warning given by close().
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(keepWarning);
    EXPECT_FALSE(db.close());
    // The earlier handler goes back before any check runs, so later messages are not swallowed by
    // the list.
    qInstallMessageHandler(previous);
    EXPECT_TRUE(db.isOpen());
    // 5 is SQLITE_BUSY. The refused close leaves the connection open, so the statement can still
    // be finalized and the close repeated.
    EXPECT_EQ(db.lastCode, 5);
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_EQ(warnings[0], QString("SQLiteDatabase %1 failed to close because of un-finalized() statements")
                               .arg(db.fileName));
    EXPECT_TRUE(statement.finalize());
    EXPECT_TRUE(db.close());
}

TEST_F(SQLiteDatabaseTest, StepTellsEndOfRowsFromErrors)
{
    SQLiteDatabase db;
    makeTable(db, "step.db");
    SQLiteStatement insert;
    ASSERT_TRUE(db.prepare(insert, "INSERT INTO t (v) VALUES (?)"));
    // Parameters are numbered from 0 here, while SQLite's own bind functions count from 1.
    insert.bindText(0, QStringLiteral("one"));
    // step() returns true for a row. An insert yields no row, so success and failure both return
    // false, and hasError() has to tell them apart.
    EXPECT_FALSE(insert.step());
    EXPECT_FALSE(insert.hasError());
    EXPECT_EQ(db.lastCode, SQLITE_DONE);
    insert.resetAndClear();
    // Column v is UNIQUE, so the second "one" breaks the constraint. This also shows that QString
    // and QByteArray are bound as the same text.
    insert.bindText(0, QByteArray("one"));
    EXPECT_FALSE(insert.step());
    EXPECT_TRUE(insert.hasError());
    EXPECT_TRUE(db.hasError());
    insert.reset();

    SQLiteStatement select;
    ASSERT_TRUE(db.prepare(select, "SELECT v, b FROM t"));
    EXPECT_TRUE(select.step());
    EXPECT_EQ(select.columnString(0), QStringLiteral("one"));
    EXPECT_TRUE(select.isNull(1));
    // SQL NULL becomes a QVariant that is valid but null and has the type QString, so isValid()
    // alone does not detect it.
    const QVariant null = select.value(1);
    EXPECT_TRUE(null.isValid());
    EXPECT_TRUE(null.isNull());
    EXPECT_EQ(null.userType(), int(QMetaType::QString));
    EXPECT_FALSE(select.step());
    EXPECT_FALSE(select.hasError());
}

TEST_F(SQLiteDatabaseTest, BlobsTextListsAndVectors)
{
    SQLiteDatabase db;
    makeTable(db, "blobs.db");
    SQLiteStatement statement;
    ASSERT_TRUE(db.prepare(statement, "SELECT ?"));
    // Binds through the given function, runs "SELECT ?" and returns what SQLite hands back. The
    // statement stays on its row afterwards, so the checks that follow can read the same column in
    // other forms.
    auto roundTrip = [&](auto bind) {
        statement.resetAndClear();
        bind();
        EXPECT_TRUE(statement.step());
        return statement.columnBlob(0);
    };

    // Each text is stored as UTF-8 and closed by a zero byte: two bytes for the accented letter, a
    // zero, x and a zero make five. An empty text is therefore a lone zero byte.
    EXPECT_EQ(roundTrip([&] { statement.bindTextList(0, {QString::fromUtf8("\xC3\xA9"), "x"}); }),
              QByteArray("\xC3\xA9\0x\0", 5));
    EXPECT_EQ(roundTrip([&] { statement.bindByteArrayList(0, {"a", "", "b"}); }), QByteArray("a\0\0b\0", 5));

    // Reading splits at the zero bytes. A last text without its zero still counts, and an empty
    // blob gives no texts rather than one empty text.
    const struct {
        QByteArray blob;
        QVector<QByteArray> texts;
    } lists[] = {
        {QByteArray("a\0b\0", 4), {"a", "b"}},
        {QByteArray("a\0\0b\0", 5), {"a", "", "b"}},
        {QByteArray("a"), {"a"}},
        {QByteArray(), {}},
    };
    QHash<QByteArray, QByteArray> intern;
    for (const auto& c : lists) {
        statement.resetAndClear();
        statement.bindBlob(0, c.blob);
        ASSERT_TRUE(statement.step());
        EXPECT_EQ(statement.columnTextList(0, &intern), c.texts) << c.blob.toHex().constData();
        EXPECT_EQ(statement.columnStringList(0).size(), c.texts.size());
    }
    statement.resetAndClear();
    statement.bindValue(0, QVariant());
    ASSERT_TRUE(statement.step());
    EXPECT_TRUE(statement.columnTextList(0).isEmpty()); // NULL gives no texts

    // Six bytes hold one four-byte integer, 1, and two bytes left over. The remainder is dropped,
    // and for the same reason the three bytes of "abc" give an empty vector.
    EXPECT_EQ(roundTrip([&] { statement.bindBlob(0, QByteArray("\1\0\0\0\2\0", 6)); }).size(), 6);
    EXPECT_EQ(statement.columnIntVector(0), QVector<int>{1});
    roundTrip([&] { statement.bindBlob(0, QByteArray("abc")); });
    EXPECT_TRUE(statement.columnIntVector(0).isEmpty());
    roundTrip([&] { statement.bindDoubleVector(0, {1.5, -2}); });
    EXPECT_EQ(statement.columnDoubleVector(0), (QVector<double>{1.5, -2}));
    // An empty blob stays a blob, not NULL.
    roundTrip([&] { statement.bindBlob(0, QByteArray()); });
    EXPECT_FALSE(statement.isNull(0));
    statement.resetAndClear();
    // A null QByteArray bound as text is stored as an empty text, not as NULL.
    statement.bindText(0, QByteArray());
    ASSERT_TRUE(statement.step());
    EXPECT_FALSE(statement.isNull(0));

    // The C++ type of the variant picks the storage class. SQLite has no boolean class, so true is
    // stored as an integer.
    const struct {
        QVariant in;
        int storage;
    } variants[] = {{true, SQLITE_INTEGER}, {7, SQLITE_INTEGER}, {qlonglong(1) << 40, SQLITE_INTEGER},
                    {2.5, SQLITE_FLOAT},   {"t", SQLITE_TEXT},   {QByteArray("b"), SQLITE_BLOB}};
    for (const auto& v : variants) {
        statement.resetAndClear();
        statement.bindValue(0, v.in);
        ASSERT_TRUE(statement.step());
        EXPECT_EQ(sqlite3_column_type(statement.handle, 0), v.storage) << v.in.typeName();
    }
}

TEST_F(SQLiteDatabaseTest, BlobReaderNeedsEveryColumnRow)
{
    SQLiteDatabase db;
    db.fileName = path("cols.db");
    ASSERT_TRUE(db.open(SQLiteDatabase::ReadWrite));
    ASSERT_TRUE(db.exec("CREATE TABLE col_data (id INTEGER PRIMARY KEY, data BLOB)"));
    SQLiteStatement insert;
    ASSERT_TRUE(db.prepare(insert, "INSERT INTO col_data (id, data) VALUES (?, ?)"));
    // Id 3 is left out on purpose, and each row holds id*10 and the two numbers after it.
    for (int id : {1, 2, 4, 5}) {
        insert.resetAndClear();
        insert.bindInt(0, id);
        insert.bindIntVector(1, QVector<int>{id * 10, id * 10 + 1, id * 10 + 2});
        insert.step();
    }
    insert.finalize();
    ColumnBlobReader blobs;
    // Five columns need the ids 1 to 5. As 3 is absent, the reader ends up with no columns at all
    // instead of four.
    blobs.open(db, 5);
    EXPECT_EQ(blobs.size(), 0);
    blobs.open(db, 2);
    ASSERT_EQ(blobs.size(), 2);
    // The element comes first and the column second, both from 0: element 2 of column 1, which is
    // id 2, is 22.
    EXPECT_EQ(blobs.readInt(2, 1), 22);
    int range[2] = {0, 0};
    // Here the column comes first, then the start and the excluded end. Elements 1 and 2 of id 1
    // are 11 and 12.
    blobs.readRange(0, 1, 3, range);
    EXPECT_EQ(range[1], 12);
    EXPECT_FALSE(db.close()); // open blob handles hold the connection
    blobs.close();
    EXPECT_TRUE(db.close());
}

TEST_F(SQLiteDatabaseTest, WritableConnectionsExcludeEachOtherReadersDoNot)
{
    SQLiteDatabase first;
    makeTable(first, "lock.db");
    ASSERT_TRUE(first.exec("INSERT INTO t (v) VALUES (1)"));
    SQLiteDatabase second;
    second.fileName = first.fileName;
    ASSERT_TRUE(second.open(SQLiteDatabase::ReadWrite));
    SQLiteDatabase reader;
    reader.fileName = first.fileName;
    ASSERT_TRUE(reader.open(SQLiteDatabase::ReadOnly));

    // The open write transaction shuts out the second writable connection even for a SELECT, while
    // the read-only one can still count rows. After the commit the second connection can write.
    ASSERT_TRUE(first.exec("BEGIN IMMEDIATE"));
    ASSERT_TRUE(first.exec("INSERT INTO t (v) VALUES (2)"));
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(second.exec("SELECT count(*) FROM t"));
    EXPECT_EQ(second.lastCode, SQLITE_BUSY);
    EXPECT_GE(timer.elapsed(), 400); // the busy time-out ran before giving up
    EXPECT_TRUE(reader.exec("SELECT count(*) FROM t"));
    ASSERT_TRUE(first.commit());
    EXPECT_TRUE(second.exec("INSERT INTO t (v) VALUES (3)"));
}

TEST_F(SQLiteDatabaseTest, WritableConnectionHonoursAnotherProcessesFlock)
{
    SQLiteDatabase db;
    makeTable(db, "other.db");
    QProcess holder;
    // The -o option closes the lock's descriptor before the command runs, so the lock belongs to
    // the flock process alone. Killing that process frees it even if the sleep goes on.
    holder.start("/usr/bin/flock", {"-x", "-o", db.fileName, "-c", "echo held; exec sleep 5"});
    // The word "held" is printed once the lock has been taken, so the insert below cannot run too
    // early.
    ASSERT_TRUE(holder.waitForReadyRead(5000));
    EXPECT_FALSE(db.exec("INSERT INTO t (v) VALUES (1)"));
    EXPECT_EQ(db.lastCode, SQLITE_BUSY);
    holder.kill();
    holder.waitForFinished();
    EXPECT_TRUE(db.exec("INSERT INTO t (v) VALUES (1)"));
}

TEST(SQLiteFileUri, EscapesEverythingThatCouldStartAQuery)
{
    // Slashes stay as they are. The percent sign has to be escaped too, or it would be read as the
    // start of an escape.
    EXPECT_EQ(sqliteFileUri("/tmp/a b?vfs=x#y%.db"), QByteArray("file:///tmp/a%20b%3Fvfs%3Dx%23y%25.db"));
}

} // namespace
