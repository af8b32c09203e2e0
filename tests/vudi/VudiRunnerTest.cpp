#include "FamilyFixture.h"

#include "core/datasets/ColumnView.h"
#include "core/datasets/DataView.h"
#include "core/datasets/DsfDataSet.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>
#include <vector>

namespace {

struct RunnerRun
{
    int status = -2;
    QByteArray out;
    QByteArray err;
};

RunnerRun runRunner(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral(VUDIRUNNER_PATH), arguments);
    process.closeWriteChannel();
    RunnerRun run;
    if (!process.waitForFinished(60000))
        return run;
    run.status = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

QString writeOptions(const QString& path, const QByteArray& dataOptions, const QByteArray& compOptions = {})
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write("<!DOCTYPE VTD><VTD>\n    <VudiDataOptions>\n" + dataOptions +
               "    </VudiDataOptions>\n    <VudiCompOptions>\n" + compOptions +
               "    </VudiCompOptions>\n</VTD>\n");
    return path;
}

// name and row label header of a DSF file, read by the format checker's means.
QByteArray dsfMeta(const QString& path, const char* name)
{
    QProcess python;
    python.start("/usr/bin/python3",
                 {"-c",
                  "import sqlite3,sys;db=sqlite3.connect(sys.argv[1]);"
                  "print(db.execute(\"SELECT value FROM meta_data WHERE table_name='DSF' AND name=?\","
                  "(sys.argv[2],)).fetchone()[0],end='')",
                  path, name});
    python.waitForFinished(30000);
    return python.readAllStandardOutput();
}

bool formatChecks(const QString& path, QByteArray* faults)
{
    QProcess python;
    python.start("/usr/bin/python3", {DSF_CHECK_SCRIPT, path});
    python.waitForFinished(30000);
    *faults = python.readAllStandardOutput() + python.readAllStandardError();
    return python.exitStatus() == QProcess::NormalExit && python.exitCode() == 0;
}

} // namespace

TEST(VudiRunner, RejectedArgumentsPrintUsage)
{
    const std::vector<QStringList> cases = {
        {"1", "2", "3", "a", "b"},
        {"1", "2", "3", "a", "b", "c", "d"},
        {"x", "2", "3", "a", "b", "c"},
        {"1", "2", "3.5", "a", "b", "c"},
    };
    for (const QStringList& arguments : cases) {
        const RunnerRun run = runRunner(arguments);
        EXPECT_EQ(run.status, 255);
        EXPECT_EQ(run.err, QByteArray());
        const QByteArray usage = "Usage: vudirunner numPhenos, startIdx, endIdx, optionsXml, inDsfFile, outDsfFile\n"
                                 "Called with: " VUDIRUNNER_PATH " " + arguments.join(' ').toUtf8() + "\n";
        EXPECT_EQ(run.out, usage);
    }
}

TEST(VudiRunner, UnreadableInputsEndTheRunWithOneErrorLine)
{
    QTemporaryDir dir;
    const QString options = writeOptions(dir.filePath("o.xml"), "");
    QFile notDsf(dir.filePath("plain.txt"));
    ASSERT_TRUE(notDsf.open(QIODevice::WriteOnly));
    notDsf.write("not a data set\n");
    notDsf.close();
    FamilyFixture fixture;
    ASSERT_TRUE(fixture.ok);
    const QString family = fixture.dir.filePath("family.dsf");
    const QString out = dir.filePath("out.dsf");

    struct Case
    {
        QStringList arguments;
        const char* errorPart;
    };
    const std::vector<Case> cases = {
        {{"1", "6", "7", dir.filePath("missing.xml"), family, out}, "could not be opened"},
        {{"1", "6", "7", options, notDsf.fileName(), out}, "valid DSF"},
        {{"1", "6", "7", options, dir.filePath("none.dsf"), out}, "does not exist"},
        {{"9", "6", "7", options, family, out}, "phenotype columns"},
        {{"2147483647", "6", "7", options, family, out}, "phenotype columns"},
        {{"1", "-1", "7", options, family, out}, "marker columns"},
        {{"1", "6", "10", options, family, out}, "marker columns"},
        {{"1", "6", "7", options, family, family}, "is the input"},
    };
    for (const Case& c : cases) {
        const RunnerRun run = runRunner(c.arguments);
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        EXPECT_EQ(run.status, 0);
        EXPECT_TRUE(run.err.endsWith('\n')) << run.err.constData();
        EXPECT_TRUE(run.err.contains(c.errorPart)) << run.err.constData();
        EXPECT_TRUE(run.out.startsWith("Launched with "));
        EXPECT_EQ(run.out.count('\n'), 1) << "no progress lines";
        EXPECT_FALSE(QFile::exists(out));
    }
    EXPECT_TRUE(QFile::exists(family)); // the input survives being named as output
    EXPECT_EQ(runRunner({"2147483647", "6", "7", options, family, out}).out.left(29),
              QByteArray("Launched with 2147483651 6 7 "));
}

TEST(VudiRunner, StandInEngineEndToEnd)
{
    FamilyFixture fixture;
    ASSERT_TRUE(fixture.ok);
    QTemporaryDir dir;
    const QString options = writeOptions(dir.filePath("o.xml"),
                                         "        <phenoSources>\n            <item>0</item>\n"
                                         "        </phenoSources>\n",
                                         "        <outputNegLog10P>1</outputNegLog10P>\n");
    const QString in = fixture.dir.filePath("family.dsf");
    const QString out = dir.filePath("results.dsf");
    // Markers m1, m49 and m50; the last has too many alleles for the engine.
    const RunnerRun run = runRunner({"2", "6", "9", options, in, out});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "Launched with 6 6 9 " + options.toUtf8() + " " + in.toUtf8() + " " + out.toUtf8() +
                           "\n33\n66\n100\n");
    EXPECT_EQ(run.err, "Marker m50 has 50 or more alleles; the stand-in engine skipped it.\n");

    QByteArray faults;
    ASSERT_TRUE(QFile::exists(out));
    EXPECT_TRUE(formatChecks(out, &faults)) << faults.constData();
    EXPECT_EQ(dsfMeta(out, "name"), "VUDI Results");
    EXPECT_EQ(dsfMeta(out, "row_label_header"), "Marker");

    QString error;
    std::unique_ptr<DsfDataSet> set(openDsfDataSet("r", out, &error));
    ASSERT_TRUE(set && set->open()) << error.toStdString();
    {
        DataView view;
        view.setDataSet(set.get());
        const std::vector<QByteArray> names = {"Allele", "Typed", "Frequency", "P", "-log10 P", "Below level",
                                               "Mean height"};
        ASSERT_EQ(view.columnCount(), int(names.size()));
        for (int c = 0; c < view.columnCount(); ++c)
            EXPECT_EQ(view.columnName(c), names[c]);
        // m1: typed rows A_G and G_G, so A 1 of 4 copies, G 3 of 4; m49: 25
        // typed rows, one pair of alleles each, 49 alleles.
        ASSERT_EQ(view.rowCount(), 2 + 49);
        EXPECT_EQ(view.rowLabel(0), "m1");
        EXPECT_EQ(view.rowLabel(2), "m49");
        EXPECT_EQ(view.cellText(0, 0), "A");
        EXPECT_EQ(view.cellText(1, 0), "G");
        const ColumnView<int> typed(view, 1);
        const ColumnView<double> frequency(view, 2), p(view, 3), logP(view, 4), mean(view, 6);
        const ColumnView<int> below(view, 5);
        EXPECT_EQ(typed.value(0), 2);
        EXPECT_EQ(typed.value(2), 25);
        EXPECT_DOUBLE_EQ(frequency.value(0), 0.25);
        EXPECT_DOUBLE_EQ(frequency.value(1), 0.75);
        // Normal approximation against 1/2: z = (f - 0.5) / sqrt(0.25 / (2 x typed)).
        const double expectedP = std::erfc(1.0 / std::sqrt(2.0));
        EXPECT_NEAR(p.value(0), expectedP, 1e-12);
        EXPECT_NEAR(logP.value(0), -std::log10(expectedP), 1e-12);
        EXPECT_EQ(below.value(0), 0);
        EXPECT_EQ(mean.value(0), 1.5);       // the A carrier of row 1
        EXPECT_EQ(mean.value(1), 2.0);       // G carriers of rows 1 and 3
        EXPECT_EQ(mean.value(2), 1.5);       // x0: row 1 only
        EXPECT_EQ(mean.value(4), -INFINITY); // x2: row 2, whose height is missing
        EXPECT_EQ(mean.value(6), 2.5);       // x4: row 3
        EXPECT_DOUBLE_EQ(frequency.value(2), 1.0 / 50);
        EXPECT_DOUBLE_EQ(frequency.value(50), 2.0 / 50); // x48_x48
    }
    set->close();
}

TEST(VudiRunner, StandInEngineQcProbandTable)
{
    QTemporaryDir dir;
    QProcess example;
    example.start(QStringLiteral(VUDIEXAMPLE_PATH), {dir.path()});
    ASSERT_TRUE(example.waitForFinished(60000));
    ASSERT_EQ(example.exitCode(), 0);
    const QString options = writeOptions(dir.filePath("qc.xml"), "        <transmissionQc>1</transmissionQc>\n");
    const QString out = dir.filePath("qc.dsf");
    const RunnerRun run = runRunner({"2", "6", "11", options, dir.filePath("family.dsf"), out});
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.out.endsWith("\n20\n40\n60\n80\n100\n")) << run.out.constData();
    EXPECT_EQ(run.err, QByteArray());
    EXPECT_EQ(dsfMeta(out, "name"), "VUDI QA Results (by Proband)");
    EXPECT_EQ(dsfMeta(out, "row_label_header"), "Proband");

    QString error;
    std::unique_ptr<DsfDataSet> set(openDsfDataSet("qc", out, &error));
    ASSERT_TRUE(set && set->open()) << error.toStdString();
    {
        DataView view;
        view.setDataSet(set.get());
        ASSERT_EQ(view.rowCount(), 24); // the two children of each of the 12 families
        ASSERT_EQ(view.columnCount(), 5);
        int errors = 0;
        const ColumnView<int> checked(view, 3), mendel(view, 4);
        for (int r = 0; r < view.rowCount(); ++r) {
            const QByteArray family = view.cellText(r, 0);
            EXPECT_EQ(view.rowLabel(r).left(family.size() + 1), family + "_");
            EXPECT_EQ(view.cellText(r, 1), family + "_1");
            EXPECT_EQ(view.cellText(r, 2), family + "_2");
            EXPECT_GE(checked.value(r), 0);
            EXPECT_LE(checked.value(r), 5);
            EXPECT_LE(mendel.value(r), checked.value(r));
            errors += mendel.value(r);
            if (mendel.value(r) > 0) {
                EXPECT_EQ(view.rowLabel(r), "FAM3_4");
            }
        }
        EXPECT_EQ(errors, 1); // the example's one child that neither parent could have
    }
    set->close();
    set.reset();
    closeAllDsfFiles();
}
