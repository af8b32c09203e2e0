/*
 * Plays the part of an engine that reports results, then checks both the columns a link has
 * gathered in memory and the data set it puts on disk. A SlotEngine forwards table, column, row
 * and cell calls to a WritingLink, which collects them in its int, double and text columns;
 * writeResults then turns these into a file or an error text. Cells count only while a row is
 * open, and a row is completed by the next row, the next table or the write. One test runs the
 * write in a child process under a fast timer signal.
 */
#include "SlotEngine.h"
#include "TestLink.h"

#include "core/datasets/ColumnView.h"
#include "core/datasets/DataView.h"
#include "core/datasets/DsfDataSet.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <sys/time.h>
#include <unistd.h>

namespace {

// A link whose output goes to a path of the test's choice.
class WritingLink : public TestLink
{
public:
    WritingLink(const VudiDataOptions& d, const VudiPhenoOptions& p, const VudiCompOptions& c, const QString& path)
        : TestLink(std::make_unique<MemoryDataAccess>(2, 2), d, p, c), m_path(path)
    {
    }
    // Tests that never call writeResults give an empty path.
    QString outputDataSetPath() override { return m_path; }

private:
    QString m_path;
};

struct Options
{
    VudiDataOptions data{new VudiDataOptionsData};
    VudiPhenoOptions pheno{new VudiPhenoOptionsData};
    VudiCompOptions comp{new VudiCompOptionsData};
};

} // namespace

TEST(VtrVudiLinkResults, MissingCellsFillTheRowsAndValuesFindTheirColumns)
{
    Options o;
    // With this option one p-value column brings a second double column for its -log10, so the
    // three declarations below make four columns.
    o.comp.data()->setOutputNegLog10P(true);
    WritingLink link(o.data, o.pheno, o.comp, QString());
    SlotEngine e(&link);
    e.addIntCell(5); // no row open: dropped
    e.beginResultTable("T");
    e.addStringColumn("S");
    e.addIntColumn("I");
    e.addPValueColumn("P");
    ASSERT_EQ(link.m_columns.size(), 4);
    EXPECT_EQ(link.m_columns[3].name, "-log10 P");
    EXPECT_EQ(link.m_columns[3].type, 2);

    e.beginResultRow("a");
    // The companion column is filled by the same call: -log10(0.001) is 3, compared with a
    // tolerance because it is computed.
    e.addPValueCell(0.001); // text and int become missing
    e.beginResultRow("b");
    e.addStringCell(""); // stored as "?"
    e.addIntCell(1);
    e.addPValueCell(1.0);
    e.beginResultRow("c");
    // Zero has no finite -log10, so the companion cell gets -INFINITY, the same value a missing
    // double cell has in row d.
    e.addPValueCell(0.0);
    e.addIntCell(9); // no int column left: dropped
    e.beginResultRow("d");
    e.addStringCell("x");
    e.addStringCell("y"); // the only text column is behind: dropped after the rest is filled
    e.beginResultRow("e");
    // Opening f completes e, which received no cells and so becomes missing in every column. The
    // missing cell then goes to f's first column, the text one, which is why text has six entries
    // and the numeric columns five.
    e.beginResultRow("f");
    e.addMissingCell();

    EXPECT_EQ(link.m_textColumns[0], (QVector<QByteArray>{"?", "?", "?", "x", "?", "?"}));
    EXPECT_EQ(link.m_intColumns[0], (QVector<int>{INT_MIN, 1, INT_MIN, INT_MIN, INT_MIN}));
    ASSERT_EQ(link.m_doubleColumns[0].size(), 5); // row f is still open
    EXPECT_EQ(link.m_doubleColumns[0][0], 0.001);
    EXPECT_NEAR(link.m_doubleColumns[1][0], 3.0, 1e-12);
    EXPECT_EQ(link.m_doubleColumns[1][1], 0.0);
    EXPECT_EQ(link.m_doubleColumns[1][2], -INFINITY);
    EXPECT_EQ(link.m_doubleColumns[1][3], -INFINITY);
}

TEST(VtrVudiLinkResults, LateColumnsAndASecondTableKeepOneCellPerRow)
{
    Options o;
    QTemporaryDir dir;
    const QString path = dir.filePath("late.dsf");
    WritingLink link(o.data, o.pheno, o.comp, path);
    SlotEngine e(&link);
    e.beginResultTable("First");
    e.addIntColumn("A");
    e.beginResultRow("r1");
    e.addIntCell(1);
    e.beginResultRow("r2");
    // The finished row r1 is back-filled with -INFINITY in B, while the open row r2 can still take
    // 2.5.
    e.addDoubleColumn("B"); // declared while r2 is open
    e.addIntCell(2);
    e.addDoubleCell(2.5);
    // A second table does not start new storage: its column C and row r3 join those of the first,
    // and the row label header takes the later name.
    e.beginResultTable("Second"); // r2 is complete; no row open now
    e.addStringColumn("C");
    e.addIntCell(7); // dropped: no row open
    e.beginResultRow("r3");
    e.addStringCell("z");
    link.writeResults();
    EXPECT_TRUE(link.errorText().isEmpty()) << link.errorText().toStdString();
    EXPECT_EQ(link.m_intColumns[0], (QVector<int>{1, 2, INT_MIN}));
    EXPECT_EQ(link.m_doubleColumns[0], (QVector<double>{-INFINITY, 2.5, -INFINITY}));
    EXPECT_EQ(link.m_textColumns[0], (QVector<QByteArray>{"?", "?", "z"}));
    EXPECT_EQ(link.writtenPaths(), QStringList{path});

    QString error;
    std::unique_ptr<DsfDataSet> set(openDsfDataSet("r", path, &error));
    ASSERT_TRUE(set && set->open()) << error.toStdString();
    {
        // The inner scope destroys the view before the set it reads is closed and reset.
        DataView view;
        view.setDataSet(set.get());
        EXPECT_EQ(view.rowCount(), 3);
        EXPECT_EQ(view.columnCount(), 3);
        EXPECT_EQ(view.rowLabelHeader(), "Second");
        // Columns keep the order of declaration across both tables: A is 0, B is 1 and C is 2.
        EXPECT_EQ(ColumnView<int>(view, 0).toVector(), (QVector<int>{1, 2, INT_MIN}));
        EXPECT_EQ(view.cellText(2, 2), "z");
    }
    set->close();
    set.reset();
    closeAllDsfFiles();
}

TEST(VtrVudiLinkResults, NothingToWriteAndFailedCreates)
{
    Options o;
    QTemporaryDir dir;
    {
        // Nothing written says so; a file already at the path is kept.
        const QString path = dir.filePath("none.dsf");
        // This file stands in for earlier results; reading it back at the end shows that none of
        // the three refused writes touched it.
        QFile older(path);
        ASSERT_TRUE(older.open(QIODevice::WriteOnly));
        older.write("older results");
        older.close();
        WritingLink noTable(o.data, o.pheno, o.comp, path);
        noTable.writeResults();
        WritingLink noRows(o.data, o.pheno, o.comp, path);
        SlotEngine e(&noRows);
        e.beginResultTable("T");
        e.addIntColumn("A");
        // Text set by the engine is kept here, and the message about the missing rows follows it
        // after a space.
        e.setErrorText("engine text");
        noRows.writeResults();
        WritingLink noColumns(o.data, o.pheno, o.comp, path);
        // A row may be begun without any table or column; the write then complains about the
        // columns, not the table.
        SlotEngine(&noColumns).beginResultRow("r");
        noColumns.writeResults();
        EXPECT_EQ(noTable.errorText(), "The engine returned no result table; " + path + " was not written.");
        EXPECT_EQ(noRows.errorText(),
                  "engine text The engine's result table has no rows; " + path + " was not written.");
        EXPECT_EQ(noColumns.errorText(), "The engine's result table has no columns; " + path + " was not written.");
        ASSERT_TRUE(older.open(QIODevice::ReadOnly));
        EXPECT_EQ(older.readAll(), "older results");
        EXPECT_TRUE(noRows.writtenPaths().isEmpty());
    }
    const QString missingDirectory = dir.filePath("no/such/dir/out.dsf");
    WritingLink link(o.data, o.pheno, o.comp, missingDirectory);
    SlotEngine e(&link);
    e.setErrorText("engine text");
    e.beginResultTable("T");
    e.addIntColumn("A");
    e.beginResultRow("r");
    link.writeResults();
    EXPECT_TRUE(link.errorText().startsWith("The results could not be written to " + missingDirectory + ": "))
        << link.errorText().toStdString(); // the writer's text replaces the engine's
    // Being longer than the fixed wording plus the path proves that a reason follows the colon,
    // without depending on its text.
    EXPECT_GT(link.errorText().size(), QString("The results could not be written to : ").size() +
                                           missingDirectory.size());
    EXPECT_FALSE(QFile::exists(missingDirectory));
    EXPECT_TRUE(link.writtenPaths().isEmpty());
}

TEST(VtrVudiLinkResults, DataSetNames)
{
    struct Case { bool qc, marker, proband; const char* name; };
    // Without QC the output flags do not matter. With QC the marker flag wins over the proband
    // flag, and the all-details name needs both to be off, since the all-output flag is on in
    // every case.
    for (const Case& c : {Case{false, true, true, "VUDI Results"},
                          Case{true, true, true, "VUDI QA Results (by Marker)"},
                          Case{true, false, true, "VUDI QA Results (by Proband)"},
                          Case{true, false, false, "VUDI QA Results (All Details)"}}) {
        Options o;
        o.data.data()->setTransmissionQc(c.qc);
        o.comp.data()->setTransmissionMarkerOut(c.marker);
        o.comp.data()->setTransmissionProbandOut(c.proband);
        o.comp.data()->setTransmissionAllOut(true);
        WritingLink link(o.data, o.pheno, o.comp, QString());
        EXPECT_EQ(link.resultDataSetName(), QString(c.name));
    }
}

namespace {

// A signal handler may portably write an object of this type while normal code reads it.
volatile sig_atomic_t alarmsSeen = 0;

void countAlarm(int)
{
    alarmsSeen = alarmsSeen + 1;
}

// Writes a large table while an alarm handler of its own counts 5 kHz
// alarms; ends the process with 0 when the table was written and alarms came.
[[noreturn]] void writeUnderAlarms()
{
    Options o;
    QTemporaryDir dir;
    const QString path = dir.filePath("alarmed.dsf");
    WritingLink link(o.data, o.pheno, o.comp, path);
    SlotEngine e(&link);
    e.beginResultTable("T");
    e.addIntColumn("I");
    e.addStringColumn("S");
    // The many rows make the write last long enough for alarms to arrive during it; r % 97 keeps
    // the text column to 97 distinct values.
    for (int r = 0; r < 200000; ++r) {
        e.beginResultRow(QByteArray::number(r).constData());
        e.addIntCell(r);
        e.addStringCell(QByteArray::number(r % 97).constData());
    }
    struct sigaction counting;
    std::memset(&counting, 0, sizeof counting);
    counting.sa_handler = countAlarm;
    // System calls that an alarm interrupts are restarted where the platform allows it, instead of
    // failing with EINTR.
    counting.sa_flags = SA_RESTART;
    sigaction(SIGALRM, &counting, nullptr);
    // Both pairs are seconds and microseconds: first alarm after 200 microseconds, then one every
    // 200, which is 5000 a second.
    const itimerval often = {{0, 200}, {0, 200}};
    setitimer(ITIMER_REAL, &often, nullptr);
    // Cleared after the timer starts and copied right after the write, so the count covers the
    // write alone.
    alarmsSeen = 0;
    link.writeResults();
    const int seen = alarmsSeen;
    const itimerval off = {};
    setitimer(ITIMER_REAL, &off, nullptr);
    const bool written = link.writtenPaths() == QStringList{path} && link.errorText().isEmpty();
    std::fprintf(stderr, "alarms %d, written %d %s\n", seen, int(written), qPrintable(link.errorText()));
    // Leaves at once, without running destructors or exit handlers in the child.
    _exit(written && seen > 0 ? 0 : 1);
}

} // namespace

// A handler the caller set for a signal the write guards (a fuzzer's
// time-out alarm) keeps receiving it during the write, which goes on.
TEST(VtrVudiLinkResults, ACallersOwnSignalHandlerStillRunsDuringTheWrite)
{
    // The death test runs the function in a child process, so its handler and timer cannot disturb
    // other tests; the exit code carries the verdict.
    EXPECT_EXIT(writeUnderAlarms(), ::testing::ExitedWithCode(0), "");
}
