/*
 * Sends option values through XML files in two ways: a write followed by a read into fresh
 * objects, and a read of hand-written text holding good, bad and unknown entries. Both tests go
 * through RunnerSets, whose constructor registers three option sets with one document, so the
 * document is usable as soon as the struct exists. Values are set through data() before the write
 * or read and checked through constData() afterwards, so read() has to fill the very objects that
 * were registered.
 */
#include "vudi/VudiCompOptions.h"
#include "vudi/VudiDataOptions.h"
#include "vudi/VudiPhenoOptions.h"

#include "core/framework/VOptionsDocument.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cmath>

namespace {

// The three sets the runner reads, registered as the runner registers them.
struct RunnerSets
{
    RunnerSets()
    {
        document.registerOptions("VudiPhenoOptions", pheno.detach());
        document.registerOptions("VudiCompOptions", comp.detach());
        document.registerOptions("VudiDataOptions", data.detach());
    }
    // Members are destroyed in reverse order of declaration, so the document, declared last, goes
    // before the sets registered with it.
    VudiPhenoOptions pheno{new VudiPhenoOptionsData};
    VudiCompOptions comp{new VudiCompOptionsData};
    VudiDataOptions data{new VudiDataOptionsData};
    VOptionsDocument document;
};

} // namespace

TEST(VudiOptionsDocument, RunnerSetsRoundTripThroughTheDocument)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("options.xml");
    {
        // This block ends the life of the written sets before the read starts, so the values
        // checked below can only have come from the file.
        RunnerSets written;
        written.data.data()->setTransmissionQc(true);
        // The descending order would expose a list that was sorted on the way.
        written.data.data()->setPhenoSources({2, 0});
        // Both finite fractions in this test, 0.25 and -1.5, are exact in binary, so EXPECT_EQ can
        // compare them without a tolerance.
        written.data.data()->setOffsetValues({0.25, -INFINITY});
        written.pheno.data()->setNumPermutations(2500);
        written.pheno.data()->setPhenoOffset(-1.5);
        written.pheno.data()->setRapidPedigree(false);
        written.comp.data()->setFbatGee(false);
        written.comp.data()->setMaxNonFounders(3);
        QString error;
        ASSERT_TRUE(written.document.write(path, &error)) << error.toStdString();
    }
    RunnerSets read;
    QString error;
    ASSERT_TRUE(read.document.read(path, &error)) << error.toStdString();
    EXPECT_TRUE(read.data.constData()->transmissionQc());
    // The extra parentheses keep the macro from splitting its argument at the comma inside the
    // braces.
    EXPECT_EQ(read.data.constData()->phenoSources(), (QVector<int>{2, 0}));
    // The size has to be asserted first, as indexing a shorter vector is out of range.
    ASSERT_EQ(read.data.constData()->offsetValues().size(), 2);
    EXPECT_EQ(read.data.constData()->offsetValues()[0], 0.25);
    EXPECT_EQ(read.data.constData()->offsetValues()[1], -INFINITY);
    EXPECT_EQ(read.pheno.constData()->numPermutations(), 2500);
    EXPECT_EQ(read.pheno.constData()->phenoOffset(), -1.5);
    EXPECT_FALSE(read.pheno.constData()->rapidPedigree());
    EXPECT_FALSE(read.comp.constData()->fbatGee());
    EXPECT_EQ(read.comp.constData()->maxNonFounders(), 3);
}

TEST(VudiOptionsDocument, HandWrittenDocument)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("hand.xml");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<!DOCTYPE VTD><VTD>\n"
               "    <VudiDataOptions>\n"
               "        <isCnv>1</isCnv>\n"
               "        <useMultiProc>true</useMultiProc>\n" // only 0 and 1 are booleans here
               "        <groupingSource>\n"
               "            <item>4</item>\n"
               "        </groupingSource>\n"
               "        <predictorSources>\n"
               "            <item>1</item>\n"
               "            <item>x</item>\n" // one bad item: the list is not taken
               "        </predictorSources>\n"
               "        <noSuchField>3</noSuchField>\n"
               "    </VudiDataOptions>\n"
               "    <VudiPhenoOptions>\n"
               "        <subHaploLength>9</subHaploLength>\n" // breaks its limit: the default
               "        <maxMatingTypes>12</maxMatingTypes>\n"
               "    </VudiPhenoOptions>\n"
               "    <VudiCompOptions>\n"
               "        <minFamilies>abc</minFamilies>\n" // no number: unchanged
               "        <fbatSignificanceLevel>0.5</fbatSignificanceLevel>\n"
               "    </VudiCompOptions>\n"
               "    <VudiDesignOptions>\n" // never registered: skipped
               "        <numCases>1</numCases>\n"
               "    </VudiDesignOptions>\n"
               "</VTD>\n");
    // Closing flushes QFile's buffer; the document opens the file by path and could otherwise see
    // it cut short.
    file.close();

    RunnerSets sets;
    // These starting values tell "left alone" from "reset": the lists {7} and the 4 must survive
    // their bad entries, while the 5 must give way to the default 1.
    sets.data.data()->setPredictorSources({7});
    sets.comp.data()->setMinFamilies(4);
    sets.pheno.data()->setSubHaploLength(5);
    QString error;
    // Bad values, an unknown field and an unregistered set do not make the read fail.
    ASSERT_TRUE(sets.document.read(path, &error)) << error.toStdString();
    EXPECT_TRUE(sets.data.constData()->isCnv());
    EXPECT_FALSE(sets.data.constData()->useMultiProc());
    EXPECT_EQ(sets.data.constData()->groupingSource(), QVector<int>{4});
    EXPECT_EQ(sets.data.constData()->predictorSources(), QVector<int>{7});
    EXPECT_EQ(sets.pheno.constData()->subHaploLength(), 1);
    EXPECT_EQ(sets.pheno.constData()->maxMatingTypes(), 12);
    EXPECT_EQ(sets.comp.constData()->minFamilies(), 4);
    EXPECT_EQ(sets.comp.constData()->fbatSignificanceLevel(), 0.5);
}
