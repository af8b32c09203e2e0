/*
 * Checks what a SlotEngine hands out when it sits on a TestLink over the family fixture: counts,
 * pedigree codes, labels, genotypes and phenotype values. Each test builds its own LinkOnFixture,
 * asserts that the fixture is ok and only then creates the engine on the raw link pointer. The
 * last test goes the other way: it writes a result table through the engine and reads the columns
 * back from the link.
 */
#include "FamilyFixture.h"
#include "SlotEngine.h"
#include "TestLink.h"

#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

namespace {

// Owns everything the link is built from. An engine made from link.get() holds a plain pointer, so
// this object has to be declared before the engine and outlive it.
struct LinkOnFixture
{
    explicit LinkOnFixture(const QVector<int>& groupingSource = {})
    {
        // Set before the link is constructed, so the link finds the grouping source whether it
        // reads the options at once or later.
        data.data()->setGroupingSource(groupingSource);
        link = std::make_unique<TestLink>(fixture.base, fixture.pheno, fixture.marker, data, pheno, comp);
    }
    FamilyFixture fixture;
    VudiDataOptions data{new VudiDataOptionsData};
    VudiPhenoOptions pheno{new VudiPhenoOptionsData};
    VudiCompOptions comp{new VudiCompOptionsData};
    // Declared last, so it is destroyed before the fixture and the option sets it was built from.
    std::unique_ptr<TestLink> link;
};

} // namespace

TEST(VudiViewData, CountsAndPedigreeBlocks)
{
    LinkOnFixture f;
    ASSERT_TRUE(f.fixture.ok);
    SlotEngine engine(f.link.get());
    const int n = FamilyFixture::rows;
    EXPECT_EQ(engine.individualCount(), n);
    EXPECT_EQ(engine.markerCount(), 3);
    EXPECT_EQ(engine.phenotypeCount(), 2);

    // Four blocks of n entries: family, individual, father, mother. The -7 filling shows up any
    // entry that fillPedigree leaves unwritten, which a zero filling would hide.
    std::vector<int> blocks(4 * n, -7);
    engine.fillPedigree(blocks.data());
    // Families "?", F1, F2 with rows F2, missing, F1.
    EXPECT_EQ(std::vector<int>(blocks.begin(), blocks.begin() + 3), (std::vector<int>{3, 0, 2}));
    // One id table over individuals ("?" 1, A 2, B 3), fathers (C 4) and mothers.
    EXPECT_EQ(std::vector<int>(blocks.begin() + n, blocks.begin() + n + 3), (std::vector<int>{2, 3, 0}));
    // The shared table lets codes be compared across blocks: father 2 in the second row is A, the
    // individual of the first row.
    EXPECT_EQ(std::vector<int>(blocks.begin() + 2 * n, blocks.begin() + 2 * n + 3), (std::vector<int>{0, 2, 4}));
    EXPECT_EQ(std::vector<int>(blocks.begin() + 3 * n, blocks.begin() + 3 * n + 3), (std::vector<int>{0, 3, 0}));
    for (int block = 0; block < 4; ++block)
        for (int i = 3; i < n; ++i)
            EXPECT_EQ(blocks[block * n + i], 0) << block << " " << i;

    // Family labels are looked up by the one-based code from the pedigree block, so 0 and 4 lie
    // outside the three families. Individual labels are looked up by zero-based row.
    EXPECT_STREQ(engine.familyLabel(3), "F2");
    EXPECT_STREQ(engine.familyLabel(0), "");
    EXPECT_STREQ(engine.familyLabel(4), "");
    EXPECT_STREQ(engine.individualLabel(0), "r1");
    EXPECT_STREQ(engine.individualLabel(n), "");
}

TEST(VudiViewData, GenotypesAndAlleleNames)
{
    LinkOnFixture f;
    ASSERT_TRUE(f.fixture.ok);
    SlotEngine engine(f.link.get());
    const int n = FamilyFixture::rows;
    const int* codes = engine.markerGenotypes(0);
    ASSERT_NE(codes, nullptr);
    // The first alleles of all rows come first and the second alleles follow n entries later, so
    // row i is the pair codes[i], codes[i + n].
    EXPECT_EQ((std::vector<int>{codes[0], codes[n], codes[1], codes[n + 1], codes[2], codes[n + 2]}),
              (std::vector<int>{1, 2, 0, 0, 2, 2}));
    EXPECT_EQ(codes[n - 1], 0);
    // The allele code counts from one, the marker index from zero.
    EXPECT_STREQ(engine.alleleName(1, 0), "A");
    EXPECT_STREQ(engine.alleleName(2, 0), "G");
    EXPECT_STREQ(engine.alleleName(3, 0), "");
    EXPECT_STREQ(engine.alleleName(0, 0), "");
    EXPECT_STREQ(engine.markerName(1), "m49");

    // 49 alleles are handed out, 50 are not.
    const int* many = engine.markerGenotypes(1);
    ASSERT_NE(many, nullptr);
    // Codes are one-based, so x48, the last of the 49 alleles x0 to x48, has code 49.
    EXPECT_EQ(many[24], 49);
    EXPECT_EQ(many[n + 24], 49); // "x48_x48"
    EXPECT_STREQ(engine.alleleName(49, 1), "x48");
    EXPECT_EQ(engine.markerGenotypes(2), nullptr);
    EXPECT_STREQ(engine.alleleName(1, 2), "");
    // A refused marker leaves the current one.
    EXPECT_STREQ(engine.alleleName(2, 1), "x1");
    EXPECT_EQ(engine.markerGenotypes(3), nullptr);
    EXPECT_EQ(engine.markerGenotypes(-1), nullptr);
}

TEST(VudiViewData, PhenotypesCountNamesFromOneAndValuesFromZero)
{
    LinkOnFixture f;
    ASSERT_TRUE(f.fixture.ok);
    SlotEngine engine(f.link.get());
    EXPECT_STREQ(engine.phenotypeName(1), "height");
    EXPECT_STREQ(engine.phenotypeName(2), "group");
    EXPECT_STREQ(engine.phenotypeName(0), "");
    EXPECT_STREQ(engine.phenotypeName(3), "");
    const double* values = engine.phenotypeValues(0);
    EXPECT_EQ(values[0], 1.5);
    EXPECT_EQ(values[1], -INFINITY);
    EXPECT_EQ(values[2], 2.5);
    const double* group = engine.phenotypeValues(1); // category indexes
    EXPECT_EQ(group[0], 0.0);
    EXPECT_EQ(group[1], 1.0);
    // An index past the last phenotype still yields a full column of rows, filled with the missing
    // value.
    const double* outside = engine.phenotypeValues(2);
    for (int i = 0; i < FamilyFixture::rows; ++i)
        EXPECT_EQ(outside[i], -INFINITY);
}

TEST(VudiViewData, GroupingColumnFollowsTheSourceColumnKind)
{
    struct Case
    {
        QVector<int> source;
        bool categorical;
    };
    // Only source 1, the group phenotype, is categorical. The numeric source 0, no source, and
    // index 7 beyond the two phenotypes give an integer column.
    for (const Case& c : {Case{{1}, true}, Case{{0}, false}, Case{{}, false}, Case{{7}, false}}) {
        LinkOnFixture f(c.source);
        ASSERT_TRUE(f.fixture.ok);
        SlotEngine engine(f.link.get());
        engine.beginResultTable("T");
        engine.addGroupingColumn("G");
        ASSERT_EQ(f.link->m_columns.size(), 1);
        EXPECT_EQ(f.link->m_columns[0].type, c.categorical ? 3 : 1);
        // As integers, 3.7 is cut to 3, while -999, NaN and 1e12, which does not fit an int,
        // become INT_MIN. As categories, 1.0 picks g2 and the others become "?".
        for (double x : {1.0, -999.0, 3.7, std::nan(""), 1e12}) {
            engine.beginResultRow("r");
            engine.addGroupingCell(x);
        }
        if (c.categorical)
            EXPECT_EQ(f.link->m_textColumns[0], (QVector<QByteArray>{"g2", "?", "?", "?", "?"}));
        else
            EXPECT_EQ(f.link->m_intColumns[0], (QVector<int>{1, INT_MIN, 3, INT_MIN, INT_MIN}));
    }
}
