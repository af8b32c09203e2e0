// vudirunner against files and limits a careless or hostile caller leaves
// around a run. The cases fail on the current runner and are kept disabled
// until it is mended; run them with --gtest_also_run_disabled_tests.
#include "tests/vudi/RunnerFiles.h"
#include "FamilyFixture.h"
#include "RunnerProcess.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <sys/resource.h>

namespace {

const QByteArray kParseError = "Unable to parse file. The file may be corrupted";

// Empty when the statements ran, else SQLite's text.
QByteArray execOn(sqlite3* db, const char* sql)
{
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK)
        return QByteArray();
    return sqlite3_errmsg(db);
}

// The row labels and column data of a data set file as another program
// opening it with SQLite's own file layer sees it: read-only and blind to side files, or read-write, taking a journal
// or WAL beside it in first.
QByteArray content(const QString& path, bool blindToSideFiles)
{
    const QByteArray uri = "file:" + QFile::encodeName(path) + (blindToSideFiles ? "?immutable=1" : "");
    const int flags = SQLITE_OPEN_URI | (blindToSideFiles ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE);
    sqlite3* db = nullptr;
    sqlite3_stmt* statement = nullptr;
    QByteArray text = "(unreadable)";
    if (sqlite3_open_v2(uri.constData(), &db, flags, "unix") == SQLITE_OK &&
        sqlite3_prepare_v2(db,
                           "SELECT (SELECT group_concat(label) FROM row_data) || '/' || "
                           "(SELECT group_concat(hex(data)) FROM col_data);",
                           -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return text;
}

struct FamilyRun
{
    FamilyFixture fixture;
    QTemporaryDir dir;
    QString input = fixture.dir.filePath(QStringLiteral("family.dsf"));
    QString options = dir.filePath(QStringLiteral("options.xml"));
    bool ok = fixture.ok &&
              writeFile(options, "<!DOCTYPE VTD><VTD><VudiPhenoOptions><phenoSources><item>1</item></phenoSources>"
                                 "</VudiPhenoOptions></VTD>\n");

    QString at(const QString& name) const { return dir.filePath(name); }
    QStringList arguments(const QString& opts, const QString& out) const
    {
        return {"2", "6", "8", opts, input, out};
    }
};

// A runner whose writes are limited to a few kilobytes.
class FileSizeLimitedProcess : public QProcess
{
protected:
    void setupChildProcess() override
    {
        const struct rlimit limit = {8192, 8192};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
};

} // namespace

// Ways to expand internal entities that the bound of the expanded text
// must see too (each 1.8 MB, 2.4 G characters expanded): XML binds an entity
// to its first declaration, and the reader puts an attribute's default value,
// entities expanded, into every element that lacks the attribute.
TEST(VudiRunnerHostileRound, EveryEntityExpansionIsBounded)
{
    FamilyRun f;
    ASSERT_TRUE(f.ok);
    const QByteArray entity = "<!ENTITY b \"" + QByteArray(4000, 'x') + "\">";
    const QByteArray references = QByteArray("&b;").repeated(600000);
    QByteArray manyAttributes, sixtyFiveAttributes;
    for (int i = 0; i < 80000; ++i)
        (i < 65 ? sixtyFiveAttributes : manyAttributes) += " a" + QByteArray::number(i) + "=''";
    manyAttributes.prepend(sixtyFiveAttributes);
    struct Case
    {
        const char* what;
        QByteArray document;
    };
    const Case cases[] = {
        {"an entity declared twice", "<!DOCTYPE VTD [" + entity + "<!ENTITY b \"y\">]><VTD><VudiDataOptions>"
                                     "<markerName>" + references + "</markerName></VudiDataOptions></VTD>"},
        {"an attribute's default value", "<!DOCTYPE VTD [" + entity + "<!ATTLIST z a CDATA \"" + references +
                                             "\">]><VTD><z/></VTD>"},
        {"a parameter entity", "<!DOCTYPE VTD [<!ENTITY % p \"<!ENTITY b 'x'>\"> %p;]><VTD>&b;</VTD>"},
        // Each attribute is checked against all earlier ones of its tag.
        {"80,000 attributes", "<VTD><z" + manyAttributes + "/></VTD>"},
        {"an entity holding a tag of 65 attributes",
         "<!DOCTYPE VTD [<!ENTITY t \"&#60;z" + sixtyFiveAttributes + "/>\">]><VTD>&t;</VTD>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString options = f.at("expanding.xml");
        ASSERT_TRUE(writeFile(options, c.document));
        const RunnerRun run = runRunner(f.arguments(options, f.at("out.dsf")));
        if (!run.exitedNormally) {
            ADD_FAILURE() << "the run crashed or did not end within a minute";
            continue;
        }
        EXPECT_EQ(run.status, 0);
        EXPECT_TRUE(run.err.startsWith(kParseError + " " + options.toLocal8Bit() + ": ")) << run.err.constData();
        EXPECT_FALSE(QFile::exists(f.at("out.dsf")));
    }
    // A file far past what the bounds allow is refused by its size, unread.
    const QString large = f.at("large.xml");
    QFile file(large);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.resize((qint64(64) << 20) + 1));
    file.close();
    const RunnerRun run = runRunner(f.arguments(large, f.at("out.dsf")));
    ASSERT_TRUE(run.exitedNormally);
    EXPECT_EQ(run.err, kParseError + " " + large.toLocal8Bit() + ": the file is larger than 67108864 bytes.\n");
}

// A journal or WAL left beside an older output by a writer that died: the
// new result takes the output's name, and the next program that opens it
// must see the new result, not the old pages rolled or read into it. A
// refusal naming the side file is as good.
TEST(VudiRunnerHostileRound, AResultIsNotSpoiledByTheOlderOutputsSideFiles)
{
    struct Case
    {
        const char* what;
        const char* change; // run on the older output; its side file is kept
        const char* side;
    };
    const Case cases[] = {
        {"a hot journal",
         "PRAGMA cache_size=1; BEGIN; UPDATE row_data SET label='stale'; "
         "UPDATE col_data SET data=zeroblob(length(data));",
         "-journal"},
        {"a WAL", "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0; UPDATE row_data SET label='stale';",
         "-wal"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FamilyRun f;
        ASSERT_TRUE(f.ok);
        const QString out = f.at("out.dsf");
        ASSERT_TRUE(QFile::copy(f.input, out));
        sqlite3* db = nullptr;
        // SQLite's own file layer, as another program has it.
        ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(out).constData(), &db, SQLITE_OPEN_READWRITE, "unix"), SQLITE_OK);
        ASSERT_EQ(execOn(db, c.change), QByteArray());
        const QString side = out + QLatin1String(c.side), kept = f.at("kept");
        ASSERT_TRUE(QFile::copy(side, kept));
        if (QFile::exists(out + "-shm")) {
            ASSERT_TRUE(QFile::copy(out + "-shm", f.at("kept-shm")));
        }
        execOn(db, "ROLLBACK;");
        sqlite3_close(db);
        QFile::remove(side);
        ASSERT_TRUE(QFile::rename(kept, side));
        if (QFile::exists(f.at("kept-shm"))) {
            QFile::remove(out + "-shm");
            ASSERT_TRUE(QFile::rename(f.at("kept-shm"), out + "-shm"));
        }
        const RunnerRun run = runRunner(f.arguments(f.options, out));
        ASSERT_TRUE(run.exitedNormally);
        EXPECT_EQ(run.status, 0);
        if (run.err.isEmpty()) {
            const QByteArray written = content(out, true);
            EXPECT_EQ(content(out, false), written) << "the older output's pages went into the new result";
        } else {
            EXPECT_TRUE(run.err.contains(QFile::encodeName(side))) << run.err.constData();
        }
    }
}

// A file-size limit reached during the write: the write fails like a full
// disk (one line, no hidden partial file), it does not kill the run.
TEST(VudiRunnerHostileRound, AFileSizeLimitDuringTheWriteIsOneLineAndNoLitter)
{
    FamilyRun f;
    ASSERT_TRUE(f.ok);
    FileSizeLimitedProcess process;
    process.start(QStringLiteral(VUDIRUNNER_PATH), f.arguments(f.options, f.at("out.dsf")));
    process.closeWriteChannel();
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << "killed by SIGXFSZ";
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_EQ(process.readAllStandardError().count('\n'), 1);
    EXPECT_EQ(partialFiles(f.dir.path()), QStringList());
}
