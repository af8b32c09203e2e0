/*
 * Drives the C-style writer interface through a handle and then inspects the resulting file from
 * outside, with raw SQL and the format checker. The usual path is create or open for append, then
 * columns, then row labels, then finish or abort; the file is read back after that last call has
 * ended the handle. Messages from the writer arrive through a callback and gather in one list
 * shared by the tests, so an empty list after a refused call means that the refusal was silent.
 * Expected blobs are spelled out byte by byte, which pins the stored layout.
 */
#include "core/datasets/DsfWriterCore.h"
#include "DsfTestSupport.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Lives outside the fixture because the writer takes a plain function pointer, which cannot carry
// a test object along. SetUp empties it, so messages of one test do not leak into the next.
std::vector<std::string> errors;

void keepError(const char* message)
{
    errors.push_back(message);
}

class DsfWriterCoreTest : public ::testing::Test
{
protected:
    void SetUp() override { errors.clear(); }
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    static std::string local(const QString& p) { return p.toStdString(); }

    QTemporaryDir dir;
};

TEST(Md5, KnownDigests)
{
    const struct {
        const char* text;
        const char* hex;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases) {
        Md5Context context;
        md5Init(&context);
        // Fed in two uneven pieces to cross the block buffer.
        const size_t n = strlen(c.text);
        // For the 80-character text the pieces are 26 and 54 bytes, so the second call has to
        // complete a 64-byte block that the first one left part-filled.
        md5Update(&context, c.text, n / 3);
        md5Update(&context, c.text + n / 3, n - n / 3);
        unsigned char digest[16];
        md5Final(digest, &context);
        EXPECT_EQ(QByteArray(reinterpret_cast<char*>(digest), 16).toHex(), QByteArray(c.hex)) << c.text;
    }
}

TEST_F(DsfWriterCoreTest, WritesEveryTypeInTheFileLayout)
{
    const std::string file = local(path("all.dsf"));
    DsfWriterHandle* h = dsfCreate(file.c_str(), "Set one", 9, keepError);
    ASSERT_TRUE(h);
    // Bits are numbered from the lowest one up: 0x05 sets rows 0 and 2, and 0x01 in the second
    // byte sets row 8. Nine rows are used so that the flags need a second byte and the two-bit
    // codes a third.
    unsigned char bits[2] = {0x05, 0x01};
    const int ints[9] = {1, -2, 3, dsfMissingInt(), 5, 6, 7, 8, 9};
    const double doubles[9] = {0.5, -1, dsfMissingDouble(), 3, 4, 5, 6, 7, 8};
    const float floats[9] = {1.5f, dsfMissingFloat(), 0, 0, 0, 0, 0, 0, 0};
    const char* categories[3] = {"a", "", "b"};
    const int indexes[9] = {0, 1, 2, 0, 1, 2, 0, 1, 2};
    unsigned char codes[3] = {0};
    for (int row = 0; row < 9; ++row)
        dsfSetCode2(codes, row, row % 3);
    EXPECT_EQ(dsfWriteBoolColumn(h, "flag", bits, 0), 1);
    EXPECT_EQ(dsfWriteIntColumn(h, "count", ints, 6), 1);
    EXPECT_EQ(dsfWriteDoubleColumn(h, "score", doubles, 0), 1);
    EXPECT_EQ(dsfWriteFloatColumn(h, "level", floats, 0), 1);
    EXPECT_EQ(dsfWriteCategoricalColumn(h, "group", indexes, categories, 3, 0), 1);
    EXPECT_EQ(dsfWriteCodedColumn(h, "small", codes, categories, 3, 0), 1);
    const char* labels[9] = {"r1", "r2", "r3", "r4", "\xC3\xA9t\xC3\xA9", "r6", "r7", "r8", "r9"};
    EXPECT_EQ(dsfWriteRowLabels(h, "Sample", labels, nullptr), 1);
    EXPECT_EQ(dsfFinish(h, 0), 1);
    EXPECT_TRUE(errors.empty());

    const QString p = QString::fromStdString(file);
    EXPECT_EQ(checkDsfFile(p), QString());
    EXPECT_EQ(rawBlob(p, "SELECT data FROM col_data WHERE id=1"), QByteArray("\x05\x01", 2));
    // Each category ends with its own NUL, so the empty one in the middle is a lone NUL: 2 + 1 + 2
    // = 5 bytes.
    EXPECT_EQ(rawBlob(p, "SELECT string_values FROM col_data WHERE id=5"), QByteArray("a\0\0b\0", 5));
    EXPECT_EQ(rawValue(p, "SELECT format FROM col_data WHERE id=2").toInt(), 6);
    // Row 3 holds the missing value, and at four bytes a row it starts at byte 12. The bytes 00 00
    // 00 80 are the smallest 32-bit integer in little-endian order.
    EXPECT_EQ(rawBlob(p, "SELECT data FROM col_data WHERE id=2").mid(12, 4), QByteArray("\0\0\0\x80", 4));
    // "été" is 5 bytes: the width counts bytes.
    EXPECT_EQ(rawValue(p, "SELECT value FROM meta_data WHERE name='row_label_max_char_width'").toByteArray(), "5");
    EXPECT_EQ(rawValue(p, "SELECT value FROM meta_data WHERE name='name'").toByteArray(), "Set one");
    // The column fingerprint is the MD5 of the names joined in write order without a separator, so
    // renaming or reordering columns changes it.
    EXPECT_EQ(rawValue(p, "SELECT value FROM meta_data WHERE table_name='col_data'").toByteArray(),
              md5Hex("flagcountscorelevelgroupsmall"));
}

TEST_F(DsfWriterCoreTest, PacksBitsAndCodesWithUnusedBitsClear)
{
    const std::string file = local(path("codes.dsf"));
    DsfWriterHandle* h = dsfCreate(file.c_str(), "s", 5, keepError);
    ASSERT_TRUE(h);
    // Starting from all ones shows that setting a code replaces the two old bits instead of
    // merging into them.
    unsigned char codes[2] = {0xFF, 0xFF};
    for (int row = 0; row < 5; ++row)
        dsfSetCode2(codes, row, row == 4 ? 2 : 1);
    // Writing code 2 for row 4 turns 0xFF into 0xFE, as rows 5 to 7 of that byte do not exist and
    // keep their ones. The mask leaves 0x02.
    codes[1] &= 3; // the caller clears what belongs to no row
    const char* cats[3] = {"x", "y", "z"};
    ASSERT_EQ(dsfWriteCodedColumn(h, "c", codes, cats, 3, 0), 1);
    const char* labels[5] = {"a", "b", "c", "d", "e"};
    ASSERT_EQ(dsfWriteRowLabels(h, "", labels, nullptr), 1);
    ASSERT_EQ(dsfFinish(h, 0), 1);
    const QString p = QString::fromStdString(file);
    // Four codes of 1 make 01 01 01 01, which is 0x55; row 4 sits in the lowest two bits of the
    // next byte.
    EXPECT_EQ(rawBlob(p, "SELECT data FROM col_data"), QByteArray("\x55\x02", 2));
    EXPECT_EQ(checkDsfFile(p), QString());
    EXPECT_EQ(dsfGetCode2(codes, 4), 2);
    // Bit 9 is bit 1 of byte 1, hence the 0x02.
    EXPECT_EQ(dsfGetBit(reinterpret_cast<const unsigned char*>("\x00\x02"), 9), 1);
}

TEST_F(DsfWriterCoreTest, EmptyRowsAndEmptyColumns)
{
    const std::string file = local(path("empty.dsf"));
    DsfWriterHandle* h = dsfCreate(file.c_str(), "none", 0, keepError);
    ASSERT_TRUE(h);
    const char* cats[1] = {"a"};
    // With zero rows there is nothing to point at, so null value pointers are accepted here and
    // for the labels below.
    ASSERT_EQ(dsfWriteIntColumn(h, "i", nullptr, 0), 1);
    ASSERT_EQ(dsfWriteCategoricalColumn(h, "c", nullptr, cats, 0, 0), 1);
    ASSERT_EQ(dsfWriteRowLabels(h, "h", nullptr, nullptr), 1);
    ASSERT_EQ(dsfFinish(h, 0), 1);
    const QString p = QString::fromStdString(file);
    EXPECT_EQ(checkDsfFile(p), QString());
    // An empty column must be stored as a zero-length blob and not as NULL. For NULL the length
    // would be NULL too, and so would the joined text, which then could not equal blob0.
    EXPECT_EQ(rawValue(p, "SELECT typeof(data) || length(data) FROM col_data WHERE id=1").toByteArray(), "blob0");
    EXPECT_EQ(rawValue(p, "SELECT typeof(string_values) || length(string_values) FROM col_data WHERE id=2")
                  .toByteArray(),
              "blob0");
    EXPECT_EQ(rawValue(p, "SELECT aux FROM meta_data WHERE name='row_label_max_char_width'").toByteArray(), "0");

    const std::string noColumns = local(path("nocols.dsf"));
    h = dsfCreate(noColumns.c_str(), "none", 1, keepError);
    const char* labels[1] = {"only"};
    ASSERT_EQ(dsfWriteRowLabels(h, "h", labels, nullptr), 1);
    ASSERT_EQ(dsfFinish(h, 0), 1);
    // With no column names to hash, the fingerprint is the MD5 of empty input, the first case of
    // the digest test above.
    EXPECT_EQ(rawValue(QString::fromStdString(noColumns), "SELECT value FROM meta_data WHERE table_name='col_data'")
                  .toByteArray(),
              "d41d8cd98f00b204e9800998ecf8427e");
}

TEST_F(DsfWriterCoreTest, AbortLeavesNoTablesAndCreateReplacesAFile)
{
    const std::string file = local(path("abort.dsf"));
    {
        QFile old(QString::fromStdString(file));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("not a database");
    }
    DsfWriterHandle* h = dsfCreate(file.c_str(), "gone", 2, keepError);
    ASSERT_TRUE(h);
    const int values[2] = {1, 2};
    dsfWriteIntColumn(h, "i", values, 0);
    dsfAbort(h);
    // Aborting takes back the tables themselves, not just the column written before it.
    EXPECT_EQ(rawValue(QString::fromStdString(file), "SELECT count(*) FROM sqlite_master").toInt(), 0);
    EXPECT_TRUE(errors.empty());
}

TEST_F(DsfWriterCoreTest, CodedColumnWithFiveCategoriesIsRefusedSilently)
{
    const std::string file = local(path("five.dsf"));
    DsfWriterHandle* h = dsfCreate(file.c_str(), "s", 1, keepError);
    const char* cats[5] = {"a", "b", "c", "d", "e"};
    unsigned char codes[1] = {0};
    // A two-bit code can tell apart four categories, 0 to 3, so a fifth does not fit. The call
    // returns 0 and reports nothing, which leaves it to the caller to choose another column form.
    EXPECT_EQ(dsfWriteCodedColumn(h, "c", codes, cats, 5, 0), 0);
    const int one[1] = {4};
    EXPECT_EQ(dsfWriteIntColumn(h, "after", one, 0), 1); // the handle stays usable
    const char* labels[1] = {"r"};
    dsfWriteRowLabels(h, "", labels, nullptr);
    ASSERT_EQ(dsfFinish(h, 0), 1);
    const QString p = QString::fromStdString(file);
    // The refused column leaves no partial row behind; the name list holds just the column written
    // after it.
    EXPECT_EQ(rawValue(p, "SELECT group_concat(name) FROM col_data").toByteArray(), "after");
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(checkDsfFile(p), QString());
}

TEST_F(DsfWriterCoreTest, RowCallbackStopsAfterTheFirstLabel)
{
    const std::string file = local(path("stop.dsf"));
    DsfWriterHandle* h = dsfCreate(file.c_str(), "s", 3, keepError);
    const char* labels[3] = {"a", "b", "c"};
    // A callback result of 0 stops the writing and makes the call return 0. The label already
    // stored stays, and finishing still succeeds.
    EXPECT_EQ(dsfWriteRowLabels(h, "", labels, [](int) { return 0; }), 0);
    ASSERT_EQ(dsfFinish(h, 0), 1);
    const QString p = QString::fromStdString(file);
    EXPECT_EQ(rawValue(p, "SELECT count(*) FROM row_data").toInt(), 1);
    // The width belongs to a complete set of labels, so a stopped run leaves no entry for it.
    EXPECT_EQ(rawValue(p, "SELECT count(*) FROM meta_data WHERE name='row_label_max_char_width'").toInt(), 0);
}

TEST_F(DsfWriterCoreTest, AppendContinuesBothFingerprints)
{
    const std::string file = local(path("append.dsf"));
    DsfWriterHandle* h = dsfCreate(file.c_str(), "s", 2, keepError);
    const int values[2] = {1, 2};
    dsfWriteIntColumn(h, "first", values, 0);
    const char* labels[2] = {"a", "b"};
    dsfWriteRowLabels(h, "", labels, nullptr);
    ASSERT_EQ(dsfFinish(h, 0), 1);
    const QString p = QString::fromStdString(file);
    const QByteArray names = rawValue(p, "SELECT value FROM meta_data WHERE table_name='col_data'").toByteArray();
    const QByteArray rows = rawValue(p, "SELECT value FROM meta_data WHERE table_name='row_data'").toByteArray();

    // Works out the fingerprint expected after an append. The MD5 state is seeded from the stored
    // digest and the added bytes are hashed on top, because the original hashing state is no
    // longer available. The result therefore differs from the MD5 of the old and new names joined
    // together.
    auto chained = [](const QByteArray& stored, const QByteArray& added) {
        unsigned char digest[16];
        dsfParseHexDigest(stored.constData(), digest);
        Md5Context context;
        md5InitFromDigest(&context, digest);
        md5Update(&context, added.constData(), size_t(added.size()));
        md5Final(digest, &context);
        return QByteArray(reinterpret_cast<char*>(digest), 16).toHex();
    };

    h = dsfOpenForAppend(file.c_str(), keepError);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->rowCount, 2);
    // Finishing without adding anything still changes both fingerprints: MD5 pads its input at the
    // end, so even zero added bytes run one more block through the seeded state.
    ASSERT_EQ(dsfFinish(h, 0), 1);
    const QByteArray names2 = rawValue(p, "SELECT value FROM meta_data WHERE table_name='col_data'").toByteArray();
    EXPECT_EQ(names2, chained(names, ""));
    EXPECT_EQ(rawValue(p, "SELECT value FROM meta_data WHERE table_name='row_data'").toByteArray(), chained(rows, ""));

    h = dsfOpenForAppend(file.c_str(), keepError);
    ASSERT_TRUE(h);
    dsfWriteIntColumn(h, "second", values, 0);
    ASSERT_EQ(dsfFinish(h, 1), 1);
    // The chain continues from names2, the value left by the empty append, and not from the digest
    // of the first session.
    EXPECT_EQ(rawValue(p, "SELECT value FROM meta_data WHERE table_name='col_data'").toByteArray(),
              chained(names2, "second"));
    // One fingerprint for the columns and one for the rows: appending updates these two entries
    // and does not add more.
    EXPECT_EQ(rawValue(p, "SELECT count(*) FROM meta_data WHERE name='field_MD5'").toInt(), 2);
    // The flag tells the checker to expect chained digests, since a plain MD5 over the stored
    // names no longer matches after an append.
    EXPECT_EQ(checkDsfFile(p, true), QString());

    // Without fingerprint rows the append open fails without a message.
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, "unix");
    sqlite3_exec(db, "DELETE FROM meta_data WHERE name='field_MD5'", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    EXPECT_FALSE(dsfOpenForAppend(file.c_str(), keepError));
    EXPECT_TRUE(errors.empty());
}

TEST_F(DsfWriterCoreTest, BigEndianModeSwapsStoredValues)
{
    const std::string file = local(path("big.dsf"));
    DsfWriterHandle* h = dsfCreate(file.c_str(), "s", 1, keepError);
    // Set before the first column, because the values are stored in the byte order in force when
    // they are written.
    h->littleEndian = 0;
    const int one[1] = {1};
    const double half[1] = {0.5};
    dsfWriteIntColumn(h, "i", one, 0);
    dsfWriteDoubleColumn(h, "d", half, 0);
    ASSERT_EQ(dsfFinish(h, 0), 1);
    const QString p = QString::fromStdString(file);
    EXPECT_EQ(rawBlob(p, "SELECT data FROM col_data WHERE id=1"), QByteArray("\0\0\0\1", 4));
    // 0.5 as an IEEE double is 3FE0000000000000 in hexadecimal, stored here with the highest byte
    // first.
    EXPECT_EQ(rawBlob(p, "SELECT data FROM col_data WHERE id=2"), QByteArray("\x3f\xe0\0\0\0\0\0\0", 8));
}

TEST_F(DsfWriterCoreTest, DefaultErrorPrintGoesToStandardOutput)
{
    // The parent directories do not exist, so SQLite cannot create the file and the open fails.
    const std::string file = local(path("missing/dir/x.dsf"));
    testing::internal::CaptureStdout();
    // A null callback selects the built-in reporting, which puts a prefix before SQLite's own
    // message and ends it with a newline.
    EXPECT_FALSE(dsfCreate(file.c_str(), "s", 1, nullptr));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "SQLite Error: unable to open database file\n");
}

TEST_F(DsfWriterCoreTest, FailedCommitIsReportedByFinish)
{
    const std::string file = local(path("commit.dsf"));
    DsfWriterHandle* h = dsfCreate(file.c_str(), "s", 0, keepError);
    ASSERT_TRUE(h);
    sqlite3_exec(h->db, "COMMIT;", nullptr, nullptr, nullptr); // END then has no transaction to end
    EXPECT_EQ(dsfFinish(h, 0), 0);
    ASSERT_FALSE(errors.empty());
    // Just a fragment of the last message is compared, so the test does not depend on SQLite's
    // full wording or on messages before it.
    EXPECT_NE(errors.back().find("no transaction"), std::string::npos);
}

TEST_F(DsfWriterCoreTest, FailedColumnWriteResetsTheStatement)
{
    const std::string file = local(path("fail.dsf"));
    DsfWriterHandle* h = dsfCreate(file.c_str(), "s", 1, keepError);
    // The trigger rejects one column name and lets others through, so a failing insert can be
    // followed by a good one on the same handle. A statement left without a reset after the
    // failure would refuse new bindings, and the second write would fail as well.
    sqlite3_exec(h->db,
                 "CREATE TRIGGER refuse BEFORE INSERT ON col_data WHEN NEW.name = 'bad' "
                 "BEGIN SELECT RAISE(ABORT, 'refused'); END;",
                 nullptr, nullptr, nullptr);
    const int one[1] = {1};
    EXPECT_EQ(dsfWriteIntColumn(h, "bad", one, 0), 0);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "refused");
    EXPECT_EQ(dsfWriteIntColumn(h, "good", one, 0), 1);
    dsfAbort(h);
}

TEST_F(DsfWriterCoreTest, MetaAuxIsStoredAndReplacementUpdates)
{
    const std::string file = local(path("meta.dsf"));
    DsfWriterHandle* h = dsfCreate(file.c_str(), "s", 0, keepError);
    // The three bytes have no terminator, so the length argument is what bounds them.
    char* aux = static_cast<char*>(malloc(3));
    memcpy(aux, "xyz", 3);
    EXPECT_EQ(dsfSetMeta(h, "T", "k", "v1", aux, 3, 0), 1);
    // A last argument of 1 updates the entry with this table and key. The value becomes v2, while
    // the aux bytes survive although null is passed for them.
    EXPECT_EQ(dsfSetMeta(h, "T", "k", "v2", nullptr, 0, 1), 1);
    // With 0 the call inserts even though the key exists, so the table ends up with two entries of
    // the same name, v2 and v3.
    EXPECT_EQ(dsfSetMeta(h, "T", "k", "v3", nullptr, 0, 0), 1);
    ASSERT_EQ(dsfFinish(h, 0), 1);
    const QVector<QVariantList> rows =
        rawRows(QString::fromStdString(file), "SELECT value, aux FROM meta_data WHERE table_name='T' ORDER BY rowid");
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0][0].toByteArray(), "v2");
    EXPECT_EQ(rows[0][1].toByteArray(), "xyz");
    EXPECT_EQ(rows[1][0].toByteArray(), "v3");
}

TEST_F(DsfWriterCoreTest, PathStartingWithFileIsAPlainName)
{
    const QString before = QDir::currentPath();
    // The name has to start with file: to be of interest, which an absolute path cannot do, so the
    // test works from inside the temporary directory.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    // Read as an SQLite URI, this would pick another VFS, ask for an in-memory database and drop
    // the part after the hash sign. No file of this literal name would then appear.
    DsfWriterHandle* h = dsfCreate("file:x.dsf?vfs=unix-none&mode=memory#y", "s", 0, keepError);
    ASSERT_TRUE(h);
    EXPECT_EQ(dsfFinish(h, 0), 1);
    // The current directory belongs to the whole process, so it is put back before later tests run
    // and before the temporary directory is removed.
    QDir::setCurrent(before);
    EXPECT_TRUE(QFile::exists(dir.filePath("file:x.dsf?vfs=unix-none&mode=memory#y")));
}

} // namespace
