/*
 * Checks the parameter blocks, design lists and report items a VtrVudiLink hands to an engine. The
 * tests set options first, build a TestLink from them and then ask through SlotEngine, so a wrong
 * slot shows up along with a wrong value. Blocks return their values through long rows of
 * pointers; where a whole block is compared it is gathered into a vector in parameter order, so a
 * failure prints all of it. List walks and report buffers keep state between calls, so the order
 * of calls is part of what is tested.
 */
#include "SlotEngine.h"
#include "TestLink.h"

#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <vector>

namespace {

// Each instance allocates its own option objects, which start at their defaults.
struct Options
{
    VudiDataOptions data{new VudiDataOptionsData};
    VudiPhenoOptions pheno{new VudiPhenoOptionsData};
    VudiCompOptions comp{new VudiCompOptionsData};
};

// The link gets four phenotypes and, unless told otherwise, three markers. Options are passed as
// they stand, so a test sets them beforehand.
std::unique_ptr<TestLink> linkOver(const Options& o, int markers = 3)
{
    return std::make_unique<TestLink>(std::make_unique<MemoryDataAccess>(4, markers), o.data, o.pheno, o.comp);
}

// Every block as one list of numbers, doubles included.
std::vector<double> phenotypeModel(SlotEngine& e)
{
    // The local names skip e, which is the engine; the vector follows the parameter order.
    int a, b, c, f, g, h, i, j;
    double d;
    e.phenotypeModelParameters(&a, &b, &c, &d, &f, &g, &h, &i, &j);
    return {double(a), double(b), double(c), d, double(f), double(g), double(h), double(i), double(j)};
}

std::vector<double> haplotype(SlotEngine& e)
{
    int a, b, d, f, g, h, i, j;
    double c;
    e.haplotypeParameters(&a, &b, &c, &d, &f, &g, &h, &i, &j);
    return {double(a), double(b), c, double(d), double(f), double(g), double(h), double(i), double(j)};
}

std::vector<double> mfbat(SlotEngine& e)
{
    int v[8];
    e.mfbatParameters(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7]);
    return std::vector<double>(v, v + 8);
}

std::vector<double> fbat(SlotEngine& e)
{
    // The double stands tenth among the parameters, so it goes between v[8] and v[9] and ends up
    // at index 9 of the result.
    int v[15];
    double level;
    e.fbatParameters(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &level, &v[9],
                     &v[10], &v[11], &v[12], &v[13], &v[14]);
    std::vector<double> out(v, v + 9);
    out.push_back(level);
    out.insert(out.end(), v + 9, v + 15);
    return out;
}

} // namespace

TEST(VtrVudiLinkBlocks, ParameterBlocksByMode)
{
    struct Case
    {
        const char* name;
        std::function<void(Options&)> setUp;
        std::vector<double> phenotypeModel, haplotype, mfbat, fbat;
    };
    const std::vector<Case> cases = {
        {"defaults", [](Options&) {},
         {1, 1, 3, 0.0, 0, 0, 0, 0, 0},
         {0, 0, 0.01, 0, 1, 0, 0, 0, 16},
         {0, 0, 0, 0, 0, 0, 1, 0},
         {1, 0, 1, 1, 0, 14, 0, 10, 1, 0.05, 0, 0, 0, 3, 0, 0}},
        {"options",
         [](Options& o) {
             // Many values differ from each other so that swapped ones show. The first block
             // begins with the group limits 2 and 5, the offset type 4 and the offset 0.75.
             VudiPhenoOptionsData* p = o.pheno.data();
             p->setMinPhenosGroup(2);
             p->setMaxPhenosGroup(5);
             p->setPhenoOffsetType(4);
             p->setPhenoOffset(0.75);
             p->setPhenotypeTrans(1);
             p->setPredictorTrans(2);
             p->setInteractionTrans(1);
             p->setAllPredSubModels(true);
             // In the haplotype block the cutoff 0.2 arrives third, the length 3 fifth and the
             // mating type limit 9 last.
             p->setHaploAnalysis(true);
             p->setOverallHaploTest(true);
             p->setHaploCutoffFreq(0.2);
             p->setSubHaploLength(3);
             p->setInferMissingGenotypes(true);
             p->setMaxMatingTypes(9);
             // The limits 2, 3, 4 and 6 arrive second to fifth in the MFBAT block and the 500
             // permutations last.
             p->setPerformMfbat(true);
             p->setMminPhenos(2);
             p->setMmaxPhenos(3);
             p->setMminMarkers(4);
             p->setMmaxMarkers(6);
             p->setMfbatcov(true);
             p->setRapidPedigree(false);
             p->setPermutationTesting(true);
             p->setNumPermutations(500);
             // In the last block 20, 3, 5, 7 and 0.01 are the non-founder limit, the distribution,
             // the family minimum, the iteration limit and the level, at indexes 5 to 9.
             VudiCompOptionsData* c = o.comp.data();
             c->setFbatGee(false);
             c->setFbatPc(true);
             c->setFbatGeneticModel(4);
             c->setNullHypothesis(2);
             c->setScreenPower(false);
             c->setGfbat(true);
             c->setMaxNonFounders(20);
             c->setEmpiricalDistribution(3);
             c->setMinFamilies(5);
             c->setMaxGeeIterations(7);
             c->setFbatSignificanceLevel(0.01);
             c->setUseCompactOutput(true);
             c->setUseSignedPValues(true);
             c->setInfoFamList(true);
             c->setDetailedStats(true);
         },
         {2, 5, 4, 0.75, 1, 2, 1, 1, 0},
         {1, 1, 0.2, 0, 3, 0, 1, 0, 9},
         {2, 2, 3, 4, 6, 1, 0, 500},
         {2, 4, 3, 2, 1, 20, 3, 5, 7, 0.01, 1, 1, 0, 3, 1, 1}},
        {"rapid analysis and MFBAT off, permutations on",
         [](Options& o) {
             // Rapid analysis replaces the haplotype block by a fixed one that starts with 1
             // although haplotype analysis is off. The 77 permutations arrive even though MFBAT is
             // off and its first six values are 0.
             o.pheno.data()->setRapidAnalysis(true);
             o.pheno.data()->setHaploAnalysis(false);
             o.pheno.data()->setPermutationTesting(true);
             o.pheno.data()->setNumPermutations(77);
         },
         {1, 1, 3, 0.0, 0, 0, 0, 0, 0},
         {1, 0, 0.0, 1, 1, 1, 0, 0, 100},
         {0, 0, 0, 0, 0, 0, 1, 77},
         {1, 0, 1, 1, 0, 14, 0, 10, 1, 0.05, 0, 0, 0, 3, 0, 0}},
        {"CNV",
         [](Options& o) {
             // CNV overrides the settings made on the computation options: the last block keeps
             // its default values apart from the eighth, the family minimum, which drops from 10
             // to 0.
             o.data.data()->setIsCnv(true);
             o.comp.data()->setScreenPower(false);
             o.comp.data()->setEmpiricalDistribution(2);
             o.pheno.data()->setPerformMfbat(true);
         },
         {1, 1, 3, 0.0, 0, 0, 0, 0, 0},
         {1, 0, 0.0, 1, 1, 1, 0, 0, 100},
         {1, 1, 1, 1, 1, 0, 1, 0},
         {1, 0, 1, 1, 0, 14, 0, 0, 1, 0.05, 0, 0, 0, 3, 0, 0}},
        {"QC before CNV, proband output",
         [](Options& o) {
             // With both flags set QC wins: the phenotype block's third value is 0 instead of 3,
             // and MFBAT stays off despite its setting. The non-founder limit 9 gets through, but
             // the level 0.2 doesn't and stays 0.05.
             o.data.data()->setIsCnv(true);
             o.data.data()->setTransmissionQc(true);
             o.pheno.data()->setPerformMfbat(true);
             o.pheno.data()->setPermutationTesting(true);
             o.comp.data()->setMaxNonFounders(9);
             o.comp.data()->setFbatSignificanceLevel(0.2);
         },
         {1, 1, 0, 0.0, 0, 0, 0, 0, 0},
         {1, 0, 0.0, 1, 1, 1, 0, 0, 100},
         {0, 0, 0, 0, 0, 0, 1, 0},
         {1, 0, 1, 2, 0, 9, 0, 0, 1, 0.05, 0, 0, 0, 2, 0, 0}},
        {"QC by marker",
         [](Options& o) {
             // Marker output gives 1 as the fourteenth value, ahead of the proband output that
             // gave 2 above and isn't switched off here.
             o.data.data()->setTransmissionQc(true);
             o.comp.data()->setTransmissionMarkerOut(true);
         },
         {1, 1, 0, 0.0, 0, 0, 0, 0, 0},
         {1, 0, 0.0, 1, 1, 1, 0, 0, 100},
         {0, 0, 0, 0, 0, 0, 1, 0},
         {1, 0, 1, 2, 0, 14, 0, 0, 1, 0.05, 0, 0, 0, 1, 0, 0}},
        {"QC all details",
         [](Options& o) {
             // With proband and all output both off the code is 3.
             o.data.data()->setTransmissionQc(true);
             o.comp.data()->setTransmissionProbandOut(false);
             o.comp.data()->setTransmissionAllOut(false);
         },
         {1, 1, 0, 0.0, 0, 0, 0, 0, 0},
         {1, 0, 0.0, 1, 1, 1, 0, 0, 100},
         {0, 0, 0, 0, 0, 0, 1, 0},
         {1, 0, 1, 2, 0, 14, 0, 0, 1, 0.05, 0, 0, 0, 3, 0, 0}},
    };
    // Options are built afresh for each case, so no setting leaks into the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Options options;
        c.setUp(options);
        auto link = linkOver(options);
        SlotEngine engine(link.get());
        EXPECT_EQ(phenotypeModel(engine), c.phenotypeModel);
        EXPECT_EQ(haplotype(engine), c.haplotype);
        EXPECT_EQ(mfbat(engine), c.mfbat);
        EXPECT_EQ(fbat(engine), c.fbat);
    }
}

TEST(VtrVudiLinkBlocks, FamilyConfigurationsWalkOnceWithClamps)
{
    VudiDesignOptions design(new VudiDesignOptionsData);
    VudiDesignOptionsData* d = design.data();
    // The lists are parallel, one entry a configuration. The selected conditions 9, 8 and 7 must
    // not show in the first walk, as they count only without powerBinary.
    d->setNumFamiliesVect({10, 20, 30});
    d->setNumOffspringVect({7, 3, 3});
    d->setNumMissingParentsVect({-1, 1, 1});
    d->setPhenotypeAdditionalVect({0, 1, 0});
    d->setConditionProband1Vect({1, 2, 2});
    d->setConditionProband2Vect({1, 1, 1});
    d->setSelectedConditionVect({9, 8, 7});
    TestLink link(design);
    SlotEngine engine(&link);
    EXPECT_EQ(engine.familyConfigurationCount(), 3);
    struct Row { int offspring, missing, condition, additional, families; };
    // Row 0: 7 offspring and -1 missing parents clamp to 4 and 0; flag 1 since
    // no parent is missing. Row 1: 2 + 3 x 1. Row 2: flag 0, so 2 alone.
    const std::vector<Row> expected = {{4, 0, 1 + 3, 1, 10}, {3, 1, 5, 1, 20}, {3, 1, 2, 0, 30}};
    for (const Row& e : expected) {
        Row r{};
        ASSERT_TRUE(engine.nextFamilyConfiguration(&r.offspring, &r.missing, &r.condition, &r.additional,
                                                   &r.families));
        EXPECT_EQ((std::vector<int>{r.offspring, r.missing, r.condition, r.additional, r.families}),
                  (std::vector<int>{e.offspring, e.missing, e.condition, e.additional, e.families}));
    }
    // One variable serves as all five outputs, so a write after the end would change it.
    int untouched = -5;
    EXPECT_FALSE(engine.nextFamilyConfiguration(&untouched, &untouched, &untouched, &untouched, &untouched));
    // Asking for the count between the two calls must not restart the walk.
    EXPECT_EQ(engine.familyConfigurationCount(), 3);
    EXPECT_FALSE(engine.nextFamilyConfiguration(&untouched, &untouched, &untouched, &untouched, &untouched));
    EXPECT_EQ(untouched, -5);

    // Without powerBinary the condition is the selected one.
    design.data()->setPowerBinary(false);
    // A new link starts at the first configuration, so the condition is 9, the first selected one,
    // with no 3 added.
    TestLink continuous(design);
    SlotEngine second(&continuous);
    Row r{};
    ASSERT_TRUE(second.nextFamilyConfiguration(&r.offspring, &r.missing, &r.condition, &r.additional, &r.families));
    EXPECT_EQ(r.condition, 9);
}

TEST(VtrVudiLinkBlocks, ShortDesignListsReadAsZero)
{
    VudiDesignOptions design(new VudiDesignOptionsData);
    // Two family counts make two configurations, though the offspring list has one entry and other
    // lists were not set.
    design.data()->setNumFamiliesVect({4, 5});
    design.data()->setNumOffspringVect({2});
    design.data()->setCondLower1({0.1, 0.2});
    design.data()->setCondUpper1({0.9});
    TestLink link(design);
    SlotEngine engine(&link);
    int o, m, c, a, f;
    ASSERT_TRUE(engine.nextFamilyConfiguration(&o, &m, &c, &a, &f));
    // The second result replaces the first. Offspring and missing parents read as 0; with none
    // missing the flag is 1, yet the condition stays 0 + 3 x 0 = 0.
    ASSERT_TRUE(engine.nextFamilyConfiguration(&o, &m, &c, &a, &f));
    EXPECT_EQ((std::vector<int>{o, m, c, a, f}), (std::vector<int>{0, 0, 0, 1, 5}));
    double l1, u1, l2, u2;
    // Two lower bounds make two ranges; the second upper bound and the whole second pair are
    // absent and read as 0.
    ASSERT_TRUE(engine.nextConditionRange(&l1, &u1, &l2, &u2));
    EXPECT_EQ((std::vector<double>{l1, u1, l2, u2}), (std::vector<double>{0.1, 0.9, 0, 0}));
    ASSERT_TRUE(engine.nextConditionRange(&l1, &u1, &l2, &u2));
    EXPECT_EQ((std::vector<double>{l1, u1, l2, u2}), (std::vector<double>{0.2, 0, 0, 0}));
    EXPECT_FALSE(engine.nextConditionRange(&l1, &u1, &l2, &u2));
    EXPECT_EQ(engine.conditionRangeCount(), 2);
}

TEST(VtrVudiLinkBlocks, DesignParameterBlocksAndGeneticModelForms)
{
    // A genetic model and the code each block should give for it. Blocks number the models
    // differently: 3 stays 3 in the binary and case-control blocks but becomes 1 in the continuous
    // and 2 in the quantitative one. Models 4 and -1 give 0 throughout.
    struct Case { int model, binary, continuous, caseControl, quantitative; };
    for (const Case& c : {Case{0, 0, 0, 0, 0}, Case{1, 1, 0, 1, 0}, Case{2, 2, 2, 2, 1},
                          Case{3, 3, 1, 3, 2}, Case{4, 0, 0, 0, 0}, Case{-1, 0, 0, 0, 0}}) {
        VudiDesignOptions design(new VudiDesignOptionsData);
        design.data()->setGeneticModel(c.model);
        design.data()->setNumCases(500);
        TestLink link(design);
        SlotEngine e(&link);
        // Both arrays are reused by the four calls, so each block is checked before the next call
        // overwrites it.
        double d[17];
        int i[6];
        e.binaryFamilyDesignParameters(&d[0], &d[1], &i[0], &i[1], &d[2], &d[3], &d[4], &d[5], &d[6],
                                       &d[7], &d[8], &d[9], &d[10], &d[11], &i[2], &d[12], &i[3]);
        // The model code is the fifteenth argument here; the full list below leaves it out.
        EXPECT_EQ(i[2], c.binary) << c.model;
        if (c.model == 0) {
            EXPECT_EQ((std::vector<double>{d[0], d[1], double(i[0]), double(i[1]), d[2], d[3], d[4], d[5],
                                           d[6], d[7], d[8], d[9], d[10], d[11], d[12], double(i[3])}),
                      (std::vector<double>{0.01, -2.0, 1, 1, 0.8, 0.5, 0.3, 0.0001, 0.2, 0.1, 0.1, 1.0,
                                           2.333, 0.0, 0.3, 0}));
        }
        e.continuousFamilyDesignParameters(&d[0], &d[1], &i[0], &d[2], &d[3], &d[4], &d[5], &d[6], &i[1],
                                           &i[2]);
        EXPECT_EQ(i[1], c.continuous) << c.model;
        if (c.model == 0) {
            EXPECT_EQ((std::vector<double>{d[0], d[1], double(i[0]), d[2], d[3], d[4], d[5], d[6], double(i[2])}),
                      (std::vector<double>{0.01, -2.0, 1, 0.0001, 0.2, 0.1, 1.0, 0.1, 0}));
        }
        e.caseControlDesignParameters(&d[0], &i[0], &i[1], &d[1], &d[2], &d[3], &d[4], &i[2], &d[5], &i[3],
                                      &d[6], &d[7], &d[8], &d[9], &d[10], &d[11], &d[12], &i[4]);
        EXPECT_EQ(i[2], c.caseControl) << c.model;
        EXPECT_EQ(d[9], 500.0);
        if (c.model == 0) {
            EXPECT_EQ((std::vector<double>{d[0], double(i[0]), double(i[1]), d[1], d[2], d[3], d[4], d[5],
                                           double(i[3]), d[6], d[7], d[8], d[9], d[10], d[11], d[12],
                                           double(i[4])}),
                      (std::vector<double>{0.01, 6, 2, 0.1, 0.1, 1.248, 0.0, 0.3, 1, 1.0, 1.0, 1.0, 500.0,
                                           300.0, 1.0, 0.8, 1000}));
        }
        e.quantitativeDesignParameters(&d[0], &i[0], &d[1], &d[2], &d[3], &d[4], &d[5], &d[6], &i[1], &i[2],
                                       &d[7], &d[8]);
        EXPECT_EQ(i[1], c.quantitative) << c.model;
        if (c.model == 0) {
            EXPECT_EQ((std::vector<double>{d[0], double(i[0]), d[1], d[2], d[3], d[4], d[5], d[6],
                                           double(i[2]), d[7], d[8]}),
                      (std::vector<double>{0.01, 5, 0.1, 0.1, 0.1, 1.0, 1.0, 1.0, 1000, 0.8, 2000.0}));
        }
    }
}

TEST(VtrVudiLinkBlocks, DesignCodes)
{
    struct Case
    {
        std::function<void(VudiDesignOptionsData*)> setUp;
        bool family, binaryTrait;
        // Two codes come from the family block, two from the case-control block and one from the
        // quantitative block.
        int familyMethod, basis, caseControlMethod, caseControlBasis, quantitativeMethod;
    };
    const std::vector<Case> cases = {
        {[](VudiDesignOptionsData*) {}, true, true, 1, 1, 6, 2, 5},
        {[](VudiDesignOptionsData* d) {
             // Approximation gives family method 2 and penetrance basis 2. MethodPower lowers the
             // case-control code from 6 to 5 and the quantitative one from 5 to 4.
             d->setPowerBinary(false);
             d->setPowerContinuous(true);
             d->setMethodNumericIntegration(false);
             d->setMethodApproximation(true);
             d->setBasisAlleleFreq(false);
             d->setBasisPenetrance(true);
             d->setMethodPower(true);
         },
         true, false, 2, 2, 5, 2, 4},
        {[](VudiDesignOptionsData* d) {
             // With numeric integration off and no approximation chosen the family method is 3.
             // The odds ratio is basis 3 in the family block but 1 in the case-control block,
             // which gives 2 in the other cases.
             d->setPowerBinary(false);
             d->setPowerCaseControl(true);
             d->setMethodNumericIntegration(false);
             d->setBasisAlleleFreq(false);
             d->setBasisOddsRatio(true);
         },
         false, true, 3, 3, 6, 1, 5},
        {[](VudiDesignOptionsData* d) {
             // No basis is chosen at all, which gives 4 in the family block and 2 in the
             // case-control block.
             d->setPowerBinary(false);
             d->setPowerQuantitative(true);
             d->setBasisAlleleFreq(false);
         },
         false, false, 1, 4, 6, 2, 5},
    };
    for (const Case& c : cases) {
        VudiDesignOptions design(new VudiDesignOptionsData);
        c.setUp(design.data());
        TestLink link(design);
        SlotEngine e(&link);
        EXPECT_EQ(e.isFamilyDesign(), c.family);
        EXPECT_EQ(e.isBinaryTraitDesign(), c.binaryTrait);
        double d[17];
        int i[6];
        // The three blocks are read whatever the design kind is, since the link also answers for
        // blocks of the other kinds.
        e.binaryFamilyDesignParameters(&d[0], &d[1], &i[0], &i[1], &d[2], &d[3], &d[4], &d[5], &d[6],
                                       &d[7], &d[8], &d[9], &d[10], &d[11], &i[2], &d[12], &i[3]);
        EXPECT_EQ(i[0], c.familyMethod);
        EXPECT_EQ(i[1], c.basis);
        e.caseControlDesignParameters(&d[0], &i[0], &i[1], &d[1], &d[2], &d[3], &d[4], &i[2], &d[5], &i[3],
                                      &d[6], &d[7], &d[8], &d[9], &d[10], &d[11], &d[12], &i[4]);
        EXPECT_EQ(i[0], c.caseControlMethod);
        EXPECT_EQ(i[1], c.caseControlBasis);
        e.quantitativeDesignParameters(&d[0], &i[0], &d[1], &d[2], &d[3], &d[4], &d[5], &d[6], &i[1], &i[2],
                                       &d[7], &d[8]);
        EXPECT_EQ(i[0], c.quantitativeMethod);
    }
}

TEST(VtrVudiLinkBlocks, ReportItemsInOrderAndCellsCarriedOver)
{
    VudiDesignOptions design(new VudiDesignOptionsData);
    TestLink link(design);
    SlotEngine e(&link);
    // The values stay buffered while the line T goes straight into the items, so T comes first
    // although it was added last. The section start then hands over A and B ahead of its own
    // heading.
    e.addReportValueUInt("A", 1u);
    e.addReportValueDouble("B", 2.5);
    e.addReportLine("T");
    e.beginReportSection("S");
    e.beginReportSection(""); // nothing buffered: no item
    // Two columns make rows of two: 1 and 2 fill a row and 3 opens the next, which is still
    // incomplete when the section changes.
    e.addReportColumn("X");
    e.addReportColumn("Y");
    for (unsigned cell : {1u, 2u, 3u})
        e.addReportCellUInt(cell);
    e.beginReportSection(nullptr);
    // With a single column the leftover 3 is a full row, so the cell t starts another.
    e.addReportColumn("Z");
    e.addReportCellText("t");
    e.addReportValueText("V", "w");
    // The result includes what was still buffered, values before the table, so V precedes Z.
    const QVariantList items = link.reportItems();

    ASSERT_EQ(items.size(), 6);
    EXPECT_EQ(items[0], QVariant("T"));
    EXPECT_EQ(items[1], QVariant(QVariantList{QVariantList{"A", 1}, QVariantList{"B", 2.5}}));
    EXPECT_EQ(items[2], QVariant(QVariantList{"S"}));
    EXPECT_EQ(items[3], QVariant(QVariantList{QStringList{"X", "Y"}, QVariantList{1, 2}}));
    // The cell 3 stayed in the current row and began the next table's row.
    EXPECT_EQ(items[4], QVariant(QVariantList{QVariantList{"V", "w"}}));
    EXPECT_EQ(items[5], QVariant(QVariantList{QStringList{"Z"}, QVariantList{3}, QVariantList{"t"}}));
}

TEST(VtrVudiLinkBlocks, ReportCellsWithoutHeader)
{
    VudiDesignOptions design(new VudiDesignOptionsData);
    TestLink link(design);
    SlotEngine e(&link);
    // With no columns a row counts as full at length 0, so each cell closes the row before it:
    // first an empty row, then the one holding 1.5.
    e.addReportCellDouble(1.5); // closes the empty row before it
    e.addReportCellDouble(2.5);
    e.beginReportSection("H"); // no header: no table, rows stay buffered
    // Once a column exists the kept rows form its table. The last row, 2.5, has one cell for one
    // column, so it is complete and goes along, unlike the 3 left over in the test above.
    e.addReportColumn("C");
    e.beginReportSection(nullptr);
    const QVariantList items = link.reportItems();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0], QVariant(QVariantList{"H"}));
    EXPECT_EQ(items[1], QVariant(QVariantList{QStringList{"C"}, QVariantList{}, QVariantList{1.5},
                                              QVariantList{2.5}}));
}
