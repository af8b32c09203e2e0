// vudirunner on damaged input data sets: one line on standard error naming
// the file, the table or column and the damage, no output file, a normal exit.
#include "FamilyFixture.h"
#include "RunnerProcess.h"

#include "core/datasets/DsfFileReader.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <vector>

namespace {

// Runs the SQL on the database at path. The && chain skips the statement when opening fails, and
// the handle is closed either way, since SQLite can hand one back even from a failed open. True
// means the SQL ran without error, not that its WHERE clause matched a row.
bool execOn(const QString& path, const char* sql)
{
    sqlite3* db = nullptr;
    bool ok = sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK &&
              sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

} // namespace

TEST(VudiRunnerDamagedInput, EachDamageEndsTheRunWithOneLineAndNoOutput)
{
    FamilyFixture fixture;
    ASSERT_TRUE(fixture.ok);
    QTemporaryDir dir;
    // One options file serves all the cases, so only the damage to the input differs between runs.
    const QString options = dir.filePath("o.xml");
    {
        // The file object dies with this block, which flushes and closes it before a runner
        // process reads it.
        QFile file(options);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<!DOCTYPE VTD><VTD>\n    <VudiDataOptions>\n        <phenoSources>\n"
                   "            <item>0</item>\n        </phenoSources>\n    </VudiDataOptions>\n</VTD>\n");
    }
    // Column m1 (25 rows, genotypes A_G, ?_? and G_G in two-bit codes) and
    // the phenotype height (doubles).
    struct Case
    {
        const char* what;
        const char* sql;
        const char* line; // %1 = the input's path
    };
    // The expected sizes follow from the 25 rows: two bits each make 50 bits, rounded up to 7
    // bytes, and doubles take 25 * 8 = 200. The id cases keep the row count and move one id, so
    // the highest id no longer equals the count; the inserted column raises the count to 10, and
    // its range with it. In the last case categories count from 0, so a list of two covers 0 and 1
    // but not 2.
    const std::vector<Case> cases = {
        {"short genotype blob", "UPDATE col_data SET data = substr(data, 1, 3) WHERE name = 'm1'",
         "Column m1 of %1 holds 3 bytes of data where 25 rows need 7."},
        {"NULL genotype blob", "UPDATE col_data SET data = NULL WHERE name = 'm1'",
         "Column m1 of %1 holds no data where 25 rows need 7 bytes."},
        {"short phenotype blob", "UPDATE col_data SET data = substr(data, 1, 100) WHERE name = 'height'",
         "Column height of %1 holds 100 bytes of data where 25 rows need 200."},
        {"row id 2147483647", "UPDATE row_data SET id = 2147483647 WHERE id = 25",
         "Table row_data of %1 holds 25 rows with ids 1 to 2147483647; they must be 1 to 25."},
        {"row id 300000000", "UPDATE row_data SET id = 300000000 WHERE id = 25",
         "Table row_data of %1 holds 25 rows with ids 1 to 300000000; they must be 1 to 25."},
        {"column id 2147483647", "UPDATE col_data SET id = 2147483647 WHERE name = 'm50'",
         "Table col_data of %1 holds 9 rows with ids 1 to 2147483647; they must be 1 to 9."},
        {"one more column at id 50000000",
         "INSERT INTO col_data (id, name, type, format, string_values, data) SELECT 50000000, 'late', type, format, "
         "string_values, data FROM col_data WHERE name = 'm1'",
         "Table col_data of %1 holds 10 rows with ids 1 to 50000000; they must be 1 to 10."},
        {"unknown type", "UPDATE col_data SET type = 6 WHERE name = 'm1'",
         "Column m1 of %1 has type code 6, which no data set column has."},
        {"unknown format", "UPDATE col_data SET format = 9 WHERE name = 'height'",
         "Column height of %1 has format code 9, which no data set column has."},
        {"short category list", "UPDATE col_data SET string_values = X'415f47003f5f3f00' WHERE name = 'm1'",
         "Column m1 of %1 uses category 2, but its category list holds 2."},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case damages its own copy, in0.dsf onwards, so damages never add up and the
        // fixture's file stays whole.
        const QString in = dir.filePath(QStringLiteral("in%1.dsf").arg(k++));
        ASSERT_TRUE(QFile::copy(fixture.dir.filePath("family.dsf"), in));
        ASSERT_TRUE(execOn(in, c.sql));
        // The cases share this name, so an output left by one would also fail the check in those
        // after it.
        const QString out = dir.filePath("out.dsf");
        const RunnerRun run = runRunner({"1", "6", "7", options, in, out});
        EXPECT_TRUE(run.exitedNormally);
        // The status is 0 although no result was made; a caller has to look at standard error or
        // for the output file.
        EXPECT_EQ(run.status, 0);
        // Comparing the whole text, final newline included, also rules out any second line.
        EXPECT_EQ(run.err, QString::fromLatin1(c.line).arg(in).toUtf8() + "\n");
        EXPECT_TRUE(run.out.startsWith("Launched with "));
        EXPECT_FALSE(QFile::exists(out));
    }
}
