/*
 * Runs the command-line runner as a separate process and judges it by its exit status, its two
 * output streams and the files it writes or leaves alone. Helpers put an options XML and a small
 * data set into a temporary folder, a test passes their paths to runRunner, and results are read
 * back through the data set library or a Python SQLite client. Rejected argument lists give status
 * 255, while refused or failed runs are expected to give 0, so their error line carries the
 * verdict. Tests share no files: each has its own folder. Views of a result file must be gone
 * before its data set is closed.
 */
#include "FamilyFixture.h"
#include "RunnerProcess.h"

#include "core/datasets/ColumnView.h"
#include "core/datasets/DataView.h"
#include "core/datasets/DsfDataSet.h"
#include "core/datasets/DsfWriter.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <climits>
#include <cmath>
#include <vector>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Both option blocks are pasted in unchanged, so callers supply their own indentation and line
// ends. The return value is the path itself, ready to be used as a runner argument, or a null
// string when the file can't be created.
QString writeOptions(const QString& path, const QByteArray& dataOptions, const QByteArray& compOptions = {})
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write("<!DOCTYPE VTD><VTD>\n    <VudiDataOptions>\n" + dataOptions +
               "    </VudiDataOptions>\n    <VudiCompOptions>\n" + compOptions +
               "    </VudiCompOptions>\n</VTD>\n");
    // The QFile destructor flushes and closes on return, so the runner process started afterwards
    // finds the complete text.
    return path;
}

// name and row label header of a DSF file, read by the format checker's means.
QByteArray dsfMeta(const QString& path, const char* name)
{
    // The path and name travel as separate process arguments, so no shell quoting applies to them.
    // A name without a row makes fetchone() return None and the script fail, which leaves standard
    // output empty and the caller's comparison unequal. The end='' drops the line break so that
    // the value can be compared directly.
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

// Replaces the contents of faults with both output streams of the checker, so a failing test can
// print the checker's findings as well as a Python traceback.
bool formatChecks(const QString& path, QByteArray* faults)
{
    QProcess python;
    python.start("/usr/bin/python3", {DSF_CHECK_SCRIPT, path});
    python.waitForFinished(30000);
    *faults = python.readAllStandardOutput() + python.readAllStandardError();
    // The exit code means nothing after a crash, hence the test of the exit status before it.
    return python.exitStatus() == QProcess::NormalExit && python.exitCode() == 0;
}

// Gives the file's exact contents for comparisons before and after a run. A file that can't be
// opened yields a marker text, so a deleted file compares unequal to its earlier bytes and is not
// taken for an empty one.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// A CNV data set of 12 rows (four families of three) in 15 columns: the
// pedigree, the phenotypes trait1 to trait4 (4 to 7), a "batch" column (8)
// and the CNV markers cnv1 to cnv6 (9 to 14; real intensities and integer
// copy numbers), described by a marker map inside the file.
struct CnvDataSet
{
    static constexpr int rows = 12;
    QVector<QByteArray> markerNames = {"cnv1", "cnv2", "cnv3", "cnv4", "cnv5", "cnv6"};
    // One vector per marker, missing values as negative infinity.
    QVector<QVector<double>> markers;
    // Stays false unless every write and the final finish() succeed. Tests must assert it before
    // using the file.
    bool ok = false;

    explicit CnvDataSet(const QString& path)
    {
        const double m = -INFINITY;
        // The six markers cover the cases the engine treats differently: cnv1 and cnv2 have gaps
        // (10 and 11 values present), cnv3 has no values, cnv4 has a single one, cnv5 is constant
        // and so has no spread, and cnv6 is a spread of integers with two gaps.
        markers = {
            {0.5, -0.25, 1.5, m, 0.75, 2.0, -1.0, 0.125, m, 1.25, 0.5, 3.0},
            {2, 2, 3, 1, 2, m, 4, 2, 0, 2, 3, 2},
            QVector<double>(rows, m),
            {m, m, m, m, m, 0.5, m, m, m, m, m, m},
            QVector<double>(rows, 1.0),
            {0, 1, 0, 0, 2, 1, m, m, 1, 0, 0, 1},
        };
        // Must stay parallel to markers: cnv2 and cnv6 are stored as integer columns, the rest as
        // doubles.
        const QVector<bool> integer = {false, true, false, false, false, true};
        DsfWriter w(path, "Data", rows);
        QVector<QByteArray> labels, family, id, father, mother, batch;
        // Rows run in trios of father, mother and child, with the child last. Row 5, for example,
        // is labelled i6 and gets family F2, id 3, father 1, mother 2 and batch b1. Rows 3 and 4
        // are its parents and have "?" for their own.
        for (int r = 0; r < rows; ++r) {
            labels.append("i" + QByteArray::number(r + 1));
            family.append("F" + QByteArray::number(r / 3 + 1));
            id.append(QByteArray::number(r % 3 + 1));
            father.append(r % 3 == 2 ? "1" : "?");
            mother.append(r % 3 == 2 ? "2" : "?");
            batch.append(r < 6 ? "b1" : "b2");
        }
        // Column indexes come from the order of the write calls: 0 to 3 here, then traits, batch
        // and markers. The tests pass 9 and 15 as the marker range, so a column added or moved
        // before the markers shifts what those numbers select. The && chain stops at the first
        // failed write.
        ok = w.isOpen() && w.writeRowLabels("Individual", labels, false) &&
             w.writeCategoricalColumn("family", family, 0) && w.writeCategoricalColumn("id", id, 0) &&
             w.writeCategoricalColumn("father", father, 0) && w.writeCategoricalColumn("mother", mother, 0);
        for (int t = 1; ok && t <= 4; ++t) {
            QVector<double> trait(rows);
            // Gives each trait distinct values: trait2 in row 3 is 2 x 0.5 + 3 = 4.
            for (int r = 0; r < rows; ++r)
                trait[r] = t * 0.5 + r;
            ok = w.writeDoubleColumn("trait" + QByteArray::number(t), trait.constData(), 0);
        }
        ok = ok && w.writeCategoricalColumn("batch", batch, 0);
        for (int k = 0; ok && k < markers.size(); ++k) {
            if (integer[k]) {
                QVector<int> counts;
                // Integer columns mark a missing value with INT_MIN. Negative infinity has to be
                // replaced before the cast, since converting it to int is undefined in C++.
                for (double v : markers[k])
                    counts.append(v == -INFINITY ? INT_MIN : int(v));
                ok = w.writeIntColumn(markerNames[k], counts.constData(), 0);
            } else {
                ok = w.writeDoubleColumn(markerNames[k], markers[k].constData(), 0);
            }
        }
        // The two lists hold one chromosome and one position per marker, in the order of
        // markerNames. finish() comes last and is reached only when everything before it was
        // written.
        ok = ok && w.writeMarkerMap("CNV probes", QVector<QByteArray>{"1", "1", "2", "2", "X", "X"},
                                    {1000, 5000, 200, 9000, 300, 800}, 9, 1) &&
             w.finish();
    }
};

} // namespace

TEST(VudiRunner, RejectedArgumentsPrintUsage)
{
    // One argument too few, one too many, a first number that isn't numeric, and a third that is
    // not a whole number.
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
        // Compares the whole text, so the usage must go to standard output and repeat the
        // arguments joined by single blanks after the program's path.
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
    // Each case changes one thing in an otherwise workable call. The marker range is half open: 6
    // to 9 is accepted for this family file in the end-to-end test, while 6 to 10 runs past its
    // last column. The case with 2147483647 phenotypes checks that a count at the top of the int
    // range is refused as too large and does not wrap round to a small one.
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
        // The status says nothing about the failure here; the single line on standard error is
        // what tells a caller that the run did not happen.
        EXPECT_EQ(run.status, 0);
        EXPECT_TRUE(run.err.endsWith('\n')) << run.err.constData();
        EXPECT_EQ(run.err.count('\n'), 1) << run.err.constData();
        EXPECT_TRUE(run.err.contains(c.errorPart)) << run.err.constData();
        EXPECT_TRUE(run.out.startsWith("Launched with "));
        EXPECT_EQ(run.out.count('\n'), 1) << "no progress lines";
        // Holds for the last case too, which names the family file as its output and leaves this
        // path untouched.
        EXPECT_FALSE(QFile::exists(out));
    }
    EXPECT_TRUE(QFile::exists(family)); // the input survives being named as output
    // The launch line prints the phenotype count plus the four pedigree columns. 2147483647 + 4 is
    // 2147483651, which does not fit a 32-bit int, so the sum must be formed in a wider type. The
    // 29 characters are the fixed text, the ten digits and the two range numbers with their
    // blanks.
    EXPECT_EQ(runRunner({"2147483647", "6", "7", options, family, out}).out.left(29),
              QByteArray("Launched with 2147483651 6 7 "));
}

TEST(VudiRunner, StandInEngineEndToEnd)
{
    FamilyFixture fixture;
    ASSERT_TRUE(fixture.ok);
    QTemporaryDir dir;
    // Phenotype source 0 adds the "Mean height" column to the results, and outputNegLog10P adds
    // "-log10 P".
    const QString options = writeOptions(dir.filePath("o.xml"),
                                         "        <phenoSources>\n            <item>0</item>\n"
                                         "        </phenoSources>\n",
                                         "        <outputNegLog10P>1</outputNegLog10P>\n");
    const QString in = fixture.dir.filePath("family.dsf");
    const QString out = dir.filePath("results.dsf");
    // Markers m1, m49 and m50; the last has too many alleles for the engine.
    const RunnerRun run = runRunner({"2", "6", "9", options, in, out});
    EXPECT_EQ(run.status, 0);
    // The first 6 is 2 phenotypes plus 4 pedigree columns. Progress is the whole part of 100 x
    // done / 3, giving 33, 66 and 100, so the skipped marker counts as done as well.
    EXPECT_EQ(run.out, "Launched with 6 6 9 " + options.toUtf8() + " " + in.toUtf8() + " " + out.toUtf8() +
                           "\n33\n66\n100\n");
    // A skipped marker is reported but does not fail the run: the other two still produce results.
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
        // The view borrows the data set through a raw pointer. The inner block ends the life of
        // the view and its column views before set->close() is called.
        DataView view;
        view.setDataSet(set.get());
        const std::vector<QByteArray> names = {"Allele", "Typed", "Frequency", "P", "-log10 P", "Below level",
                                               "Mean height"};
        // An ASSERT, because the loop below indexes names by column number.
        ASSERT_EQ(view.columnCount(), int(names.size()));
        for (int c = 0; c < view.columnCount(); ++c)
            EXPECT_EQ(view.columnName(c), names[c]);
        // m1: typed rows A_G and G_G, so A 1 of 4 copies, G 3 of 4; m49: 25
        // typed rows, one pair of alleles each, 49 alleles.
        ASSERT_EQ(view.rowCount(), 2 + 49);
        // There is one row per allele, grouped by marker: rows 0 and 1 belong to m1, rows 2 to 50
        // to m49. The skipped m50 adds none.
        EXPECT_EQ(view.rowLabel(0), "m1");
        EXPECT_EQ(view.rowLabel(2), "m49");
        EXPECT_EQ(view.cellText(0, 0), "A");
        EXPECT_EQ(view.cellText(1, 0), "G");
        // The numbers are positions in the names list above, and the element type must suit the
        // column: counts and flags are int, figures are double.
        const ColumnView<int> typed(view, 1);
        const ColumnView<double> frequency(view, 2), p(view, 3), logP(view, 4), mean(view, 6);
        const ColumnView<int> below(view, 5);
        EXPECT_EQ(typed.value(0), 2);
        EXPECT_EQ(typed.value(2), 25);
        EXPECT_DOUBLE_EQ(frequency.value(0), 0.25);
        EXPECT_DOUBLE_EQ(frequency.value(1), 0.75);
        // Normal approximation against 1/2: z = (f - 0.5) / sqrt(0.25 / (2 x typed)).
        const double expectedP = std::erfc(1.0 / std::sqrt(2.0));
        // For A, f = 0.25 with 2 typed rows: the standard error is sqrt(0.25 / 4) = 0.25, so z =
        // -1. The two-sided p-value is erfc(1 / sqrt(2)), about 0.317.
        EXPECT_NEAR(p.value(0), expectedP, 1e-12);
        EXPECT_NEAR(logP.value(0), -std::log10(expectedP), 1e-12);
        EXPECT_EQ(below.value(0), 0);
        EXPECT_EQ(mean.value(0), 1.5);       // the A carrier of row 1
        // The heights are 1.5 and 2.5, so the mean is 2.0. Row 3 is G_G but counts once; weighting
        // by copies would give about 2.17.
        EXPECT_EQ(mean.value(1), 2.0);       // G carriers of rows 1 and 3
        EXPECT_EQ(mean.value(2), 1.5);       // x0: row 1 only
        // An allele whose carriers have no height gets the missing value for doubles, negative
        // infinity, and not 0.
        EXPECT_EQ(mean.value(4), -INFINITY); // x2: row 2, whose height is missing
        EXPECT_EQ(mean.value(6), 2.5);       // x4: row 3
        EXPECT_DOUBLE_EQ(frequency.value(2), 1.0 / 50);
        // 25 typed rows hold 50 copies: x0 to x47 occur once each and x48 twice. Allele xN of m49
        // is in row N + 2, so x48 is in row 50.
        EXPECT_DOUBLE_EQ(frequency.value(50), 2.0 / 50); // x48_x48
    }
    set->close();
}

// Covers the transmission check, whose table has one row per child where the association run has
// one per allele. The input comes from the example program, which writes family.dsf into the
// folder it is given.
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
    // Columns 6 to 10 are five markers, so progress moves in steps of 20.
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
            // The comparison includes the underscore, so family FAM1 does not match a label such
            // as FAM12_3: its first five characters are "FAM12", not "FAM1_".
            EXPECT_EQ(view.rowLabel(r).left(family.size() + 1), family + "_");
            EXPECT_EQ(view.cellText(r, 1), family + "_1");
            EXPECT_EQ(view.cellText(r, 2), family + "_2");
            EXPECT_GE(checked.value(r), 0);
            // Five markers are in the range, so no child can have more than five checked, nor more
            // errors than checked markers.
            EXPECT_LE(checked.value(r), 5);
            EXPECT_LE(mendel.value(r), checked.value(r));
            errors += mendel.value(r);
            if (mendel.value(r) > 0) {
                EXPECT_EQ(view.rowLabel(r), "FAM3_4");
            }
        }
        // Together with the label test in the loop this pins the result down: a single error in
        // total, and it belongs to FAM3_4.
        EXPECT_EQ(errors, 1); // the example's one child that neither parent could have
    }
    set->close();
    // The data set is freed before the library's open files are closed. The temporary folder was
    // declared first, so it is removed after both.
    set.reset();
    closeAllDsfFiles();
}

TEST(VudiRunner, StandInEngineCnvRunEndToEnd)
{
    QTemporaryDir dir;
    const QString in = dir.filePath("cnv.dsf");
    const CnvDataSet data(in);
    ASSERT_TRUE(data.ok) << DsfWriter::lastError().toStdString();
    const QString options = writeOptions(dir.filePath("cnv.xml"), "        <isCnv>1</isCnv>\n");
    const QString out = dir.filePath("cnv-results.dsf");
    // Marker columns 9 to 14 with an exclusive end of 15. The six markers give the whole
    // percentages 16, 33, 50, 66, 83 and 100.
    const RunnerRun run = runRunner({"4", "9", "15", options, in, out});
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.out.endsWith("\n16\n33\n50\n66\n83\n100\n")) << run.out.constData();
    EXPECT_EQ(run.err, QByteArray());

    QByteArray faults;
    ASSERT_TRUE(QFile::exists(out));
    EXPECT_TRUE(formatChecks(out, &faults)) << faults.constData();
    QString error;
    std::unique_ptr<DsfDataSet> set(openDsfDataSet("r", out, &error));
    ASSERT_TRUE(set && set->open()) << error.toStdString();
    {
        DataView view;
        view.setDataSet(set.get());
        ASSERT_EQ(view.columnCount(), 3);
        EXPECT_EQ(view.columnName(0), "Typed");
        EXPECT_EQ(view.columnName(1), "Mean");
        EXPECT_EQ(view.columnName(2), "P");
        // Each marker gets a row, including cnv3, which has no values at all.
        ASSERT_EQ(view.rowCount(), data.markers.size());
        const ColumnView<int> typed(view, 0);
        const ColumnView<double> mean(view, 1), p(view, 2);
        for (int k = 0; k < data.markers.size(); ++k) {
            SCOPED_TRACE(data.markerNames[k].constData());
            // The figures recomputed from the input: present values, their
            // mean, and the normal-approximation p-value of the mean against
            // 0 when the values have a spread.
            std::vector<double> present;
            for (double v : data.markers[k])
                if (v > -INFINITY)
                    present.push_back(v);
            double sum = 0;
            for (double v : present)
                sum += v;
            const double n = double(present.size());
            double squares = 0;
            // Sum of squared deviations from the mean. With no values present the loop does not
            // run, so sum / n is not evaluated with n = 0.
            for (double v : present)
                squares += (v - sum / n) * (v - sum / n);
            EXPECT_EQ(view.rowLabel(k), data.markerNames[k]);
            EXPECT_EQ(typed.value(k), int(present.size()));
            if (present.empty())
                EXPECT_EQ(mean.value(k), -INFINITY);
            else
                EXPECT_DOUBLE_EQ(mean.value(k), sum / n);
            // One value leaves n - 1 at zero, and equal values give a standard error of zero. Both
            // would divide by zero, so the p-value is expected to be missing. This applies to
            // cnv3, cnv4 and cnv5.
            if (present.size() < 2 || squares == 0) {
                EXPECT_EQ(p.value(k), -INFINITY);
            } else {
                // The mean divided by its standard error. For cnv6, ten values sum to 6, so the
                // mean is 0.6; the squares come to 4.4, the standard error is sqrt(4.4 / 9 / 10),
                // about 0.221, and z is about 2.71.
                const double z = (sum / n) / std::sqrt(squares / (n - 1) / n);
                EXPECT_NEAR(p.value(k), std::erfc(std::fabs(z) / std::sqrt(2.0)), 1e-12);
            }
        }
        // Fixed figures counted from the constructor's table, independent of the loop's own
        // calculation.
        EXPECT_EQ(typed.value(0), 10);
        EXPECT_EQ(typed.value(1), 11);
        EXPECT_EQ(typed.value(2), 0);
        EXPECT_EQ(mean.value(3), 0.5);
        EXPECT_EQ(mean.value(4), 1.0);
    }
    set->close();
    set.reset();
    closeAllDsfFiles();
}

// The output path is compared with the inputs as a file and not as text. The input and options
// must keep their bytes under every spelling or link that leads to them.
TEST(VudiRunner, OutputNamingAFileTheRunReadsIsRefused)
{
    QTemporaryDir dir;
    const QString in = dir.filePath("input.dsf");
    ASSERT_TRUE(CnvDataSet(in).ok);
    const QString options = writeOptions(dir.filePath("options.xml"), "        <isCnv>1</isCnv>\n");
    const QByteArray optionsBefore = fileBytes(options);
    const QByteArray inputBefore = fileBytes(in);
    // A relative symlink target is resolved from the folder holding the link, so this leads to the
    // options in the temporary folder, whatever the working directory is.
    ASSERT_EQ(symlink("options.xml", QFile::encodeName(dir.filePath("options-link")).constData()), 0);
    // A hard link is a second name for the same file, and resolving the path does not reveal that.
    // Detecting it takes a comparison of file identity.
    ASSERT_EQ(link(QFile::encodeName(options).constData(), QFile::encodeName(dir.filePath("options-hard")).constData()),
              0);
    ASSERT_EQ(symlink(QFile::encodeName(in).constData(), QFile::encodeName(dir.filePath("input-link")).constData()),
              0);
    ASSERT_EQ(link(QFile::encodeName(in).constData(), QFile::encodeName(dir.filePath("input-hard")).constData()), 0);
    // The folder must exist for paths such as sub/../options.xml to resolve.
    ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));

    struct Case
    {
        QString output;
        const char* errorPart;
    };
    const std::vector<Case> cases = {
        {options, "is the options file"},
        {dir.filePath("options-link"), "is the options file"},
        {dir.filePath("options-hard"), "is the options file"},
        {dir.filePath("sub/../options.xml"), "is the options file"},
        {dir.path() + "//./options.xml", "is the options file"},
        {dir.filePath("input-link"), "is the input file"},
        {dir.filePath("input-hard"), "is the input file"},
        {dir.filePath("sub/../input.dsf"), "is the input file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output.toStdString());
        const RunnerRun run = runRunner({"4", "9", "15", options, in, c.output});
        EXPECT_EQ(run.status, 0);
        EXPECT_TRUE(run.err.endsWith('\n'));
        EXPECT_EQ(run.err.count('\n'), 1) << run.err.constData();
        EXPECT_TRUE(run.err.contains(c.errorPart)) << run.err.constData();
        EXPECT_EQ(run.out.count('\n'), 1) << "the engine never ran";
        EXPECT_EQ(fileBytes(options), optionsBefore);
        EXPECT_EQ(fileBytes(in), inputBefore);
    }
    // The same run with an output of its own writes it.
    const RunnerRun run = runRunner({"4", "9", "15", options, in, dir.filePath("sub/out.dsf")});
    // Options and input are the same as in the refused cases, which shows that the output path
    // alone caused the refusals.
    EXPECT_EQ(run.err, QByteArray());
    EXPECT_TRUE(QFile::exists(dir.filePath("sub/out.dsf")));
}

// What a plain SQLite client makes of a data set: it opens it for writing,
// so it would roll back (and delete) a hot journal beside it.
bool plainClientReads(const QString& path)
{
    // sqlite3.connect does not read the file yet. The query makes SQLite open the database and
    // deal with any journal, so it can't be left out.
    QProcess python;
    python.start("/usr/bin/python3", {"-c",
                                      "import sqlite3,sys;db=sqlite3.connect(sys.argv[1]);"
                                      "print(db.execute('SELECT count(*) FROM col_data').fetchone()[0])",
                                      path});
    // col_data is expected to hold one row per column, hence 15, and print adds the line break.
    return python.waitForFinished(30000) && python.exitStatus() == QProcess::NormalExit && python.exitCode() == 0 &&
           python.readAllStandardOutput() == "15\n";
}

// Opens the file through the library and leaves nothing open behind it, so later cases and the
// plain client start without handles from here.
bool runnerLibraryOpens(const QString& path)
{
    QString error;
    std::unique_ptr<DsfDataSet> set(openDsfDataSet("check", path, &error));
    // The outcome is stored before closing, as the column count is read from the open data set.
    const bool ok = set && set->open() && set->columnCount() == 15;
    if (set)
        set->close();
    set.reset();
    closeAllDsfFiles();
    return ok;
}

// Paths that would cost a run its inputs: side files of the output that are
// an input, an output that is a side file of the input, and read paths that
// are no regular files. Each is refused with one line before anything is
// read or written, and the inputs stay as they were, also for a plain SQLite
// client opening the input afterwards.
TEST(VudiRunner, PathsThatWouldCostTheRunItsInputsAreRefused)
{
    QTemporaryDir dir;
    const auto at = [&](const char* name) { return dir.filePath(QString::fromLatin1(name)); };
    const QString in = at("input.dsf");
    ASSERT_TRUE(CnvDataSet(in).ok);
    const QString options = writeOptions(at("options.xml"), "        <isCnv>1</isCnv>\n");
    ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));
    ASSERT_TRUE(QDir(dir.path()).mkdir("journal"));
    ASSERT_TRUE(QDir(dir.path()).mkdir("fifoside"));
    ASSERT_TRUE(QFile::copy(in, at("data.dsf.cache")));
    ASSERT_TRUE(QFile::copy(options, at("res.dsf.cache")));
    // These copies have a folder of their own, so the options named as a journal lie beside this
    // copy and not beside the input the other cases use.
    ASSERT_TRUE(QFile::copy(in, at("journal/input.dsf")));
    ASSERT_TRUE(QFile::copy(options, at("journal/input.dsf-journal")));
    ASSERT_TRUE(QFile::copy(in, at("fifoside/input.dsf")));
    ASSERT_EQ(symlink("input.dsf", QFile::encodeName(at("input-link")).constData()), 0);
    ASSERT_EQ(symlink(QFile::encodeName(dir.path()).constData(), QFile::encodeName(at("folder-link")).constData()), 0);
    ASSERT_EQ(link(QFile::encodeName(in).constData(), QFile::encodeName(at("hard.dsf.cache")).constData()), 0);
    ASSERT_EQ(symlink("input.dsf", QFile::encodeName(at("linked.dsf.cache")).constData()), 0);
    // Opening a FIFO for reading blocks until someone writes to it. A runner that opened one of
    // these would hang, so its type has to be checked first.
    for (const char* fifo : {"options.fifo", "input.fifo", "fifoside/input.dsf.cache"})
        ASSERT_EQ(mkfifo(QFile::encodeName(at(fifo)).constData(), 0600), 0);

    struct Case
    {
        const char* what;
        QString options;
        QString input;
        QString output;
        QString line; // empty: the run goes ahead and writes the output
        // False where the options lie beside the input as its hot journal:
        // every SQLite client refuses the input or deletes them, which is
        // why the run refuses them.
        bool inputUsable = true;
    };
    // The expected lines quote the paths as they were given on the command line, with links and
    // ".." left unresolved.
    const auto inputIsOutputSide = [](const QString& input, const QString& output) {
        return QStringLiteral("The input file %1 is a side file of the output file %2.").arg(input, output);
    };
    const auto outputIsInputSide = [&](const QString& output, const QString& input = QString()) {
        return QStringLiteral("The output file %1 is a side file of the input file %2.")
            .arg(output, input.isEmpty() ? in : input);
    };
    const auto notRegular = [](const QString& path) { return QStringLiteral("%1 is not a regular file.").arg(path); };
    // The cases fall into four groups: an input or the options serving as a side file of the
    // output, an output or the options serving as a side file of the input, read paths that aren't
    // regular files, and a last case that must succeed although the input's .cache name is a FIFO.
    const std::vector<Case> cases = {
        {"input named <out>.cache", options, at("data.dsf.cache"), at("data.dsf"),
         inputIsOutputSide(at("data.dsf.cache"), at("data.dsf"))},
        {"options named <out>.cache", at("res.dsf.cache"), in, at("res.dsf"),
         QStringLiteral("The options file %1 is a side file of the output file %2.").arg(at("res.dsf.cache"),
                                                                                         at("res.dsf"))},
        {"input hard-linked as <out>.cache", options, at("hard.dsf.cache"), at("hard.dsf"),
         inputIsOutputSide(at("hard.dsf.cache"), at("hard.dsf"))},
        {"input linked as <out>.cache", options, in, at("linked.dsf"), inputIsOutputSide(in, at("linked.dsf"))},
        {"output the input's -journal", options, in, at("input.dsf-journal"),
         outputIsInputSide(at("input.dsf-journal"))},
        {"output the input's -wal", options, in, at("input.dsf-wal"), outputIsInputSide(at("input.dsf-wal"))},
        {"output the input's -shm", options, in, at("input.dsf-shm"), outputIsInputSide(at("input.dsf-shm"))},
        {"output the input's .cache", options, in, at("input.dsf.cache"), outputIsInputSide(at("input.dsf.cache"))},
        {"-journal spelled through ..", options, in, at("sub/../input.dsf-journal"),
         outputIsInputSide(at("sub/../input.dsf-journal"))},
        {"-journal spelled through ./", options, in, dir.path() + "/./input.dsf-journal",
         outputIsInputSide(dir.path() + "/./input.dsf-journal")},
        {"-journal through a linked folder", options, in, at("folder-link/input.dsf-journal"),
         outputIsInputSide(at("folder-link/input.dsf-journal"))},
        {"-journal of the input's link target", options, at("input-link"), at("input.dsf-journal"),
         outputIsInputSide(at("input.dsf-journal"), at("input-link"))},
        {"-wal of an input in a linked folder", options, at("folder-link/input.dsf"), at("input.dsf-wal"),
         outputIsInputSide(at("input.dsf-wal"), at("folder-link/input.dsf"))},
        {"options as the input's journal", at("journal/input.dsf-journal"), at("journal/input.dsf"),
         at("journal/out.dsf"),
         QStringLiteral("The options file %1 is a side file of the input file %2.")
             .arg(at("journal/input.dsf-journal"), at("journal/input.dsf")),
         false},
        {"FIFO as options", at("options.fifo"), in, at("out.dsf"), notRegular(at("options.fifo"))},
        {"FIFO as input", options, at("input.fifo"), at("out.dsf"), notRegular(at("input.fifo"))},
        {"device as input", options, "/dev/null", at("out.dsf"), notRegular("/dev/null")},
        {"folder as options", dir.path(), in, at("out.dsf"), notRegular(dir.path())},
        {"FIFO as the input's header side file", options, at("fifoside/input.dsf"), at("fifoside/out.dsf"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // isFile() follows links and is false for FIFOs, devices and folders. The test itself
        // would block if it read a FIFO, so contents are taken and compared only when both paths
        // are regular files.
        const bool readable = QFileInfo(c.input).isFile() && QFileInfo(c.options).isFile();
        const QByteArray optionsBefore = readable ? fileBytes(c.options) : QByteArray();
        const QByteArray inputBefore = readable ? fileBytes(c.input) : QByteArray();
        // A refused run must neither create nor remove the output, so its existence is compared
        // with the state before the run.
        const bool outputExisted = QFileInfo::exists(c.output);
        const RunnerRun run = runRunner({"4", "9", "15", c.options, c.input, c.output});
        // Ends the test at the first run that hangs or crashes, since its status and output would
        // mean nothing.
        ASSERT_TRUE(run.exitedNormally) << "the run did not end";
        EXPECT_EQ(run.status, 0);
        if (c.line.isEmpty()) {
            EXPECT_EQ(run.err, QByteArray());
            EXPECT_TRUE(QFileInfo(c.output).isFile());
        } else {
            EXPECT_EQ(run.err, c.line.toUtf8() + "\n");
            EXPECT_EQ(run.out.count('\n'), 1) << "nothing but the launch line";
            EXPECT_EQ(QFileInfo::exists(c.output), outputExisted);
        }
        if (!readable)
            continue;
        EXPECT_EQ(fileBytes(c.options), optionsBefore);
        EXPECT_EQ(fileBytes(c.input), inputBefore);
        if (!c.inputUsable)
            continue;
        EXPECT_TRUE(runnerLibraryOpens(c.input));
        EXPECT_TRUE(plainClientReads(c.input));
        // A rollback of a journal could alter the input or delete the options. If the options were
        // gone, fileBytes would return its marker text and the comparison would fail.
        EXPECT_EQ(fileBytes(c.options), optionsBefore) << "after a plain client opened the input";
        EXPECT_EQ(fileBytes(c.input), inputBefore);
    }
}

// An empty range is not treated as an argument error: the run gets as far as an empty result
// table, and the output is then left alone.
TEST(VudiRunner, ARunThatWritesNoResultsSaysSoAndKeepsTheOlderFile)
{
    QTemporaryDir dir;
    const QString in = dir.filePath("input.dsf");
    ASSERT_TRUE(CnvDataSet(in).ok);
    const QString options = writeOptions(dir.filePath("options.xml"), "        <isCnv>1</isCnv>\n");
    const QString out = dir.filePath("out.dsf");
    QFile older(out);
    ASSERT_TRUE(older.open(QIODevice::WriteOnly));
    older.write("the previous run's results");
    older.close();
    // 9 to 9 selects no column, and 12 to 10 runs backwards. Both are expected to give the same
    // message.
    for (const QStringList& range : {QStringList{"9", "9"}, QStringList{"12", "10"}}) {
        SCOPED_TRACE(range.join(' ').toStdString());
        const RunnerRun run = runRunner({"4", range[0], range[1], options, in, out});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "The engine's result table has no rows; " + out.toUtf8() + " was not written.\n");
        // Identical bytes show that the existing output is not truncated or replaced before there
        // are rows to write.
        EXPECT_EQ(fileBytes(out), "the previous run's results");
    }
}
