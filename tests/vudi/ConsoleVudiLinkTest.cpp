/*
 * Builds the console link over a family data set and calls it by table slot, checking its paths,
 * its answer of 0 to a progress query and that report calls leave no items behind.
 */
#include "FamilyFixture.h"
#include "SlotEngine.h"

#include "vudi/ConsoleVudiLink.h"

#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>

TEST(ConsoleVudiLink, PathsAndDiscardedReport)
{
    FamilyFixture fixture;
    ASSERT_TRUE(fixture.ok);
    VudiDataOptions data(new VudiDataOptionsData);
    VudiPhenoOptions pheno(new VudiPhenoOptionsData);
    VudiCompOptions comp(new VudiCompOptionsData);
    ConsoleVudiLink link(fixture.base, fixture.pheno, fixture.marker, data, pheno, comp, "rel/out.dsf");
    SlotEngine engine(&link);
    // The data file is expected beside the test program itself, in the platform's own separators,
    // whatever the working directory is.
    const QString expected =
        QDir::toNativeSeparators(QCoreApplication::applicationDirPath() + "/vudidata.bin");
    EXPECT_EQ(QString::fromLocal8Bit(engine.dataFilePath()), expected);
    EXPECT_EQ(engine.outputDataSetPath(), "rel/out.dsf");
    EXPECT_EQ(engine.progressQuery("continue?"), 0);
    engine.progressNotice("note");

    engine.addReportLine("line");
    engine.addReportValueUInt("n", 1u);
    engine.addReportValueText("t", "v"); // buffered, never handed over
    engine.addReportColumn("c");
    engine.addReportCellText("x");
    // In VtrVudiLink a section start moves buffered values into the items, so the list is checked
    // after one.
    engine.beginReportSection("S");
    EXPECT_TRUE(link.reportItems().isEmpty());
    EXPECT_EQ(engine.individualCount(), FamilyFixture::rows); // the data side is the base link's
}
