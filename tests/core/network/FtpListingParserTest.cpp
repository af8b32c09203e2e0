#include "core/network/FtpDataChannel.h"
#include "core/network/QUrlInfo.h"

#include <QLocale>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using QtDepricated::QUrlInfo;

namespace {

class FtpListingParserTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* tz = std::getenv("TZ");
        m_oldTz = tz ? QByteArray(tz) : QByteArray();
        m_hadTz = tz != nullptr;
        setenv("TZ", "UTC", 1);
        tzset();
    }
    void TearDown() override
    {
        if (m_hadTz)
            setenv("TZ", m_oldTz.constData(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

    static QUrlInfo parse(const QByteArray& line, bool* ok = nullptr, const QString& user = QString())
    {
        QUrlInfo info;
        const bool parsed = QFtpDTP::parseDir(line, user, &info);
        if (ok)
            *ok = parsed;
        return info;
    }

private:
    QByteArray m_oldTz;
    bool m_hadTz = false;
};

struct UnixCase
{
    const char* line;
    const char* name;
    bool isDir, isFile, isSymLink;
    int permissions;
    qint64 size;
};

TEST_F(FtpListingParserTest, UnixLinesGiveTypeNamePermissionsAndSize)
{
    const UnixCase cases[] = {
        {"-rw-r--r--   1 alice    alice        1024 Mar 05  2019 notes.txt\r\n", "notes.txt", false, true, false,
         0644, 1024},
        {"lrwxrwxrwx 1 alice alice 1024 Mar 05  2019 notes -> target.txt", "notes", true, false, true, 0777, 1024},
        {"drwxr-x--x 2 bob staff 4096 Mar 05  2019 my dir", "my dir", true, false, false, 0751, 4096},
        {"-rwsr-xr-t 1 root root 99999999999 Mar 05  2019 big", "big", false, true, false, 0654, 99999999999LL},
        // A size past what 64 bits hold is unknown, as the status call says it.
        {"-rw-r--r-- 1 a b 99999999999999999999 Mar 05  2019 huge", "huge", false, true, false, 0644, -1},
        // A plain file whose name holds an arrow keeps it whole.
        {"-rw-r--r-- 1 a b 7 Mar 05  2019 x -> y", "x -> y", false, true, false, 0644, 7},
    };
    for (const UnixCase& c : cases) {
        SCOPED_TRACE(c.line);
        bool ok = false;
        const QUrlInfo info = parse(c.line, &ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(info.name(), QString::fromLatin1(c.name));
        EXPECT_EQ(info.isDir(), c.isDir);
        EXPECT_EQ(info.isFile(), c.isFile);
        EXPECT_EQ(info.isSymLink(), c.isSymLink);
        EXPECT_EQ(info.permissions(), c.permissions);
        EXPECT_EQ(info.size(), c.size);
        EXPECT_FALSE(info.isExecutable());
    }
}

TEST_F(FtpListingParserTest, UnixOwnerGroupDateAndAccess)
{
    const QUrlInfo info = parse("-rw-r--r--   1 alice    staff        1024 Mar 05  2019 notes.txt");
    EXPECT_EQ(info.owner(), QStringLiteral("alice"));
    EXPECT_EQ(info.group(), QStringLiteral("staff"));
    EXPECT_EQ(info.lastModified(), QDateTime(QDate(2019, 3, 5), QTime(0, 0)));
    EXPECT_TRUE(info.isReadable());
    EXPECT_FALSE(info.isWritable());

    // Owner rights count only for the owner.
    EXPECT_TRUE(parse("-rw------- 1 alice staff 1 Mar 05  2019 f", nullptr, "alice").isWritable());
    EXPECT_TRUE(parse("-rw------- 1 alice staff 1 Mar 05  2019 f", nullptr, "alice").isReadable());
    EXPECT_FALSE(parse("-rw------- 1 alice staff 1 Mar 05  2019 f", nullptr, "bob").isReadable());
    EXPECT_TRUE(parse("-------rw- 1 alice staff 1 Mar 05  2019 f", nullptr, "bob").isWritable());
}

TEST_F(FtpListingParserTest, UnixDateForms)
{
    const struct
    {
        const char* date;
        QDate expected;
    } cases[] = {
        {"Mar 05  2019", QDate(2019, 3, 5)},
        {"Mar  5  2019", QDate(2019, 3, 5)},
        {"Mar  5 2019", QDate(2019, 3, 5)},
        {"Mar 15 2019", QDate(2019, 3, 15)},
        {"mar 15 2019", QDate(2019, 3, 15)}, // first letter upper-cased before parsing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.date);
        const QUrlInfo info = parse(QByteArray("-rw-r--r-- 1 a b 1 ") + c.date + " f");
        EXPECT_EQ(info.lastModified(), QDateTime(c.expected, QTime(0, 0)));
    }

    bool ok = false;
    const QUrlInfo undated = parse("-rw-r--r-- 1 a b 1 Foo bar baz f", &ok);
    EXPECT_TRUE(ok);
    EXPECT_FALSE(undated.lastModified().isValid());
}

TEST_F(FtpListingParserTest, TimeWithoutYearIsTheMostRecentSuchDate)
{
    const QDateTime now = QDateTime::currentDateTime();
    const QLocale c = QLocale::c();
    for (int days : {-40, 40}) {
        SCOPED_TRACE(days);
        const QDateTime when = now.addDays(days);
        if (when.date().month() == 2 && when.date().day() == 29)
            continue;
        const QByteArray line
            = "drwxr-xr-x 2 bob staff 4096 " + c.toString(when, QStringLiteral("MMM dd hh:mm")).toLatin1() + " src";
        const QUrlInfo info = parse(line);
        const int year = days < 0 ? when.date().year() : when.date().year() - 1;
        EXPECT_EQ(info.lastModified().date(), QDate(year, when.date().month(), when.date().day()));
        EXPECT_EQ(info.lastModified().time().hour(), when.time().hour());
        EXPECT_EQ(info.lastModified().time().minute(), when.time().minute());
    }
}

TEST_F(FtpListingParserTest, LinesOfNoKnownFormAreRefused)
{
    for (const char* line : {"", "total 12", "-rw-r--r--+ 1 a b 5 Mar 05  2019 acl", "xrw-r--r-- 1 a b 5 Mar 05  2019 x",
                             "-rw-r--r-- 1 a b 5 Mar 05", "\r\n", "01-16-02 11:14AM <DIR> one-blank"}) {
        SCOPED_TRACE(line);
        QUrlInfo info;
        EXPECT_FALSE(QFtpDTP::parseDir(QByteArray(line), QString(), &info));
        EXPECT_FALSE(info.isValid());
    }
}

TEST_F(FtpListingParserTest, DosLines)
{
    const struct
    {
        const char* line;
        const char* name;
        bool isDir, isSymLink, isWritable;
        int permissions;
        qint64 size;
    } cases[] = {
        {"01-16-02  11:14AM       <DIR>          archive", "archive", true, false, false, 0666, 0},
        {"06-05-03  03:19PM                 1973 setup.exe", "setup.exe", false, false, true, 0777, 1973},
        {"06-05-03  03:19PM                 1973 SETUP.EXE", "SETUP.EXE", false, false, true, 0666, 1973},
        {"06-05-03  03:19PM                   12 run.bat", "run.bat", false, false, true, 0777, 12},
        {"06-05-03  03:19PM                   12 go.com", "go.com", false, false, true, 0777, 12},
        {"06-05-03  03:19PM                   12 Desktop.LNK", "Desktop.LNK", false, true, true, 0666, 12},
        {"06-05-03  03:19PM                   12 README", "README", false, false, true, 0666, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        bool ok = false;
        const QUrlInfo info = parse(c.line, &ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(info.name(), QString::fromLatin1(c.name));
        EXPECT_EQ(info.isDir(), c.isDir);
        EXPECT_EQ(info.isFile(), !c.isDir);
        EXPECT_EQ(info.isSymLink(), c.isSymLink);
        EXPECT_EQ(info.isWritable(), c.isWritable);
        EXPECT_TRUE(info.isReadable());
        EXPECT_EQ(info.permissions(), c.permissions);
        EXPECT_EQ(info.size(), c.size);
        EXPECT_TRUE(info.owner().isNull());
    }
    EXPECT_EQ(parse("01-16-02  11:14AM       <DIR>          archive").lastModified(),
              QDateTime(QDate(2002, 1, 16), QTime(11, 14)));
    EXPECT_EQ(parse("06-05-99  03:19PM  1 f").lastModified(), QDateTime(QDate(1999, 6, 5), QTime(15, 19)));
    EXPECT_EQ(parse("06-05-70  03:19PM  1 f").lastModified(), QDateTime(QDate(2070, 6, 5), QTime(15, 19)));

    bool ok = false;
    const QUrlInfo fourDigitYear = parse("01-16-2002  11:14AM       <DIR>          archive", &ok);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(fourDigitYear.isValid());
    EXPECT_FALSE(fourDigitYear.lastModified().isValid());
}

TEST_F(FtpListingParserTest, NamesAreUtf8WhenValidElseLatin1)
{
    struct Case
    {
        QByteArray name;
        QString expected;
    };
    const Case cases[] = {
        {"caf\xc3\xa9", QString::fromUtf8("caf\xc3\xa9")},
        {"\xe6\x95\xb0\xe6\x8d\xae.txt", QString::fromUtf8("\xe6\x95\xb0\xe6\x8d\xae.txt")},
        {"\xf0\x9f\x98\x80 smile", QString::fromUtf8("\xf0\x9f\x98\x80 smile")},
        {"with  two spaces", QStringLiteral("with  two spaces")},
        // Not UTF-8, so each byte is its Latin-1 character: a lone high byte,
        // a cut sequence, an over-long form and an encoded surrogate.
        {"caf\xe9", QString::fromUtf8("caf\xc3\xa9")},
        {"ab\xc3", QString::fromUtf8("ab\xc3\x83")},
        {"\xc0\xaf", QString::fromUtf8("\xc3\x80\xc2\xaf")},
        {"\xed\xa0\x80", QString::fromUtf8("\xc3\xad\xc2\xa0\xc2\x80")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toHex().toStdString());
        EXPECT_EQ(parse("-rw-r--r-- 1 a b 5 Mar 05  2019 " + c.name).name(), c.expected);
    }
    // Text after a NUL byte is not part of the line.
    EXPECT_EQ(parse(QByteArray("-rw-r--r-- 1 a b 5 Mar 05  2019 ab\0cd", 36)).name(), QStringLiteral("ab"));
}

TEST(QUrlInfoTest, EmptyAndCreatedEntries)
{
    QUrlInfo empty;
    EXPECT_FALSE(empty.isValid());
    EXPECT_FALSE(empty.isFile());
    EXPECT_FALSE(empty.isReadable());
    EXPECT_TRUE(empty == QUrlInfo());

    QUrlInfo named;
    named.setName(QStringLiteral("a"));
    EXPECT_TRUE(named.isValid());
    EXPECT_TRUE(named.isFile());
    EXPECT_TRUE(named.isReadable());
    EXPECT_TRUE(named.isWritable());
    EXPECT_FALSE(named.isExecutable());
    EXPECT_FALSE(named == empty);
    EXPECT_FALSE(empty == named);

    // Copies are deep; assigning an empty entry empties the target.
    QUrlInfo copy = named;
    copy.setSize(5);
    EXPECT_EQ(named.size(), 0);
    EXPECT_FALSE(copy == named);
    copy = empty;
    EXPECT_FALSE(copy.isValid());

    const QDateTime t(QDate(2020, 1, 2), QTime(3, 4));
    const QUrlInfo full(QStringLiteral("n"), 0644, "o", "g", 9, t, t, false, true, false, true, true, true);
    const QUrlInfo fromUrl(QUrl(QStringLiteral("ftp://h/dir/n%20x")), 0644, "o", "g", 9, t, t, false, true, false,
                           true, true, true);
    EXPECT_EQ(fromUrl.name(), QStringLiteral("n x"));
    EXPECT_TRUE(full.isExecutable());
    QUrlInfo other = full;
    EXPECT_TRUE(other == full);
    other.setLastRead(t.addSecs(1));
    EXPECT_FALSE(other == full);
}

TEST(QUrlInfoTest, SortKinds)
{
    QUrlInfo a;
    a.setName(QStringLiteral("b"));
    a.setSize(1);
    a.setLastModified(QDateTime(QDate(2020, 1, 1), QTime(0, 0)));
    QUrlInfo b;
    b.setName(QStringLiteral("a"));
    b.setSize(2);
    b.setLastModified(QDateTime(QDate(2021, 1, 1), QTime(0, 0)));

    EXPECT_TRUE(QUrlInfo::greaterThan(a, b, QUrlInfo::ByName));
    EXPECT_FALSE(QUrlInfo::greaterThan(a, b, QUrlInfo::ByLastModified));
    EXPECT_FALSE(QUrlInfo::greaterThan(a, b, QUrlInfo::BySize));
    EXPECT_TRUE(QUrlInfo::lessThan(a, b, QUrlInfo::BySize));
    EXPECT_FALSE(QUrlInfo::lessThan(a, b, QUrlInfo::ByName));
    // Names compare by code unit, upper case before lower case.
    QUrlInfo upper;
    upper.setName(QStringLiteral("Z"));
    EXPECT_TRUE(QUrlInfo::greaterThan(b, upper, QUrlInfo::ByName));

    // Equal keys and unknown kinds: lessThan is the plain negation of greaterThan.
    EXPECT_TRUE(QUrlInfo::lessThan(a, a, QUrlInfo::ByName));
    EXPECT_TRUE(QUrlInfo::lessThan(a, b, 3));
    EXPECT_FALSE(QUrlInfo::greaterThan(a, b, 3));
    EXPECT_TRUE(QUrlInfo::equal(a, a, QUrlInfo::BySize));
    EXPECT_FALSE(QUrlInfo::equal(a, b, QUrlInfo::ByName));
    EXPECT_FALSE(QUrlInfo::equal(a, a, 3));
}

} // namespace
