/*
 * Drives a link through SlotEngine and checks how it answers from the option objects it was given:
 * test statistic, analysis mode, option lists, error state and data queries. A test fills Options,
 * builds a TestLink, usually with makeLink, wraps its raw pointer in an engine and compares the
 * engine's answers with the expected values or with the link's own state. The begin calls choose
 * the current list, while nextListValue and nextOffsetValue advance one shared position, so the
 * order of calls inside a test matters. The link must outlive the engine calls made on it.
 */
#include "SlotEngine.h"
#include "TestLink.h"

#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

const double inf = std::numeric_limits<double>::infinity();

// Starts with default option objects, so a test sets only the fields it is about.
struct Options
{
    VudiDataOptions data{new VudiDataOptionsData};
    VudiPhenoOptions pheno{new VudiPhenoOptionsData};
    VudiCompOptions comp{new VudiCompOptionsData};
};

// The link takes ownership of the data access. Its address is stored for the caller before the
// move, since data is null afterwards; that pointer does not own anything.
std::unique_ptr<TestLink> makeLink(const Options& options, int phenotypes = 4, int markers = 3,
                                   MemoryDataAccess** access = nullptr)
{
    auto data = std::make_unique<MemoryDataAccess>(phenotypes, markers);
    if (access)
        *access = data.get();
    return std::make_unique<TestLink>(std::move(data), options.data, options.pheno, options.comp);
}

// Reads from the current position to the end, so values already taken are left out. The position
// then stays at the end until rewindList or a successful begin call.
std::vector<int> drain(SlotEngine& engine)
{
    std::vector<int> values;
    int v = 0;
    while (engine.nextListValue(&v))
        values.push_back(v);
    return values;
}

} // namespace

TEST(VtrVudiLink, FreshLinkState)
{
    Options options;
    options.comp.data()->setFbatPc(true); // fbatGee stays set and wins
    auto link = makeLink(options);
    SlotEngine engine(link.get());
    EXPECT_TRUE(engine.hasData());
    EXPECT_EQ(link->testStatistic(), 1);
    EXPECT_EQ(link->m_listValues, nullptr);
    EXPECT_EQ(engine.listLength(), 0);
    EXPECT_EQ(link->m_currentCell, -1);
    EXPECT_TRUE(link->ok());

    // The flags are tried in order: fbatGee gives 1, otherwise fbatPc gives 2, otherwise the
    // answer is 3. fbatPc is still set here, so clearing fbatGee alone yields 2.
    options.comp.data()->setFbatGee(false);
    EXPECT_EQ(makeLink(options)->testStatistic(), 2);
    options.comp.data()->setFbatPc(false);
    EXPECT_EQ(makeLink(options)->testStatistic(), 3);
}

TEST(VtrVudiLink, AnalysisModes)
{
    struct Case { bool cnv, qc, cnvAnswer, qcAnswer; };
    // With both flags set QC wins and the CNV answer is false, so the two modes are not reported
    // together.
    for (const Case& c : {Case{false, false, false, false}, Case{true, false, true, false},
                          Case{false, true, false, true}, Case{true, true, false, true}}) {
        Options options;
        options.data.data()->setIsCnv(c.cnv);
        options.data.data()->setTransmissionQc(c.qc);
        auto link = makeLink(options);
        SlotEngine engine(link.get());
        EXPECT_EQ(engine.isCnvAnalysis(), c.cnvAnswer) << c.cnv << c.qc;
        EXPECT_EQ(engine.isQcAnalysis(), c.qcAnswer) << c.cnv << c.qc;
    }
}

TEST(VtrVudiLink, OptionListsHandOutSourcesFromOne)
{
    Options options;
    VudiDataOptionsData* data = options.data.data();
    // Sources are stored from 0 and handed out from 1, so {0, 2} is read as 1 and 3. Orders and
    // group values come out unchanged.
    data->setPhenoSources({0, 2});
    data->setPredictorOrders({2});
    data->setGroupValues({7, 8});
    data->setOffsetValues({1.5, -inf});
    auto link = makeLink(options);
    SlotEngine engine(link.get());

    ASSERT_TRUE(engine.beginPhenoSources());
    EXPECT_EQ(engine.listLength(), 2);
    int v = 0;
    ASSERT_TRUE(engine.nextListValue(&v));
    EXPECT_EQ(v, 1);
    // An empty list keeps the current one.
    EXPECT_FALSE(engine.beginGroupingSource());
    EXPECT_EQ(drain(engine), std::vector<int>{3});
    // A read past the end must leave the caller's variable alone; 42 is a value that no list here
    // holds.
    v = 42;
    EXPECT_FALSE(engine.nextListValue(&v));
    EXPECT_EQ(v, 42);
    engine.rewindList();
    EXPECT_EQ(drain(engine), (std::vector<int>{1, 3}));

    ASSERT_TRUE(engine.beginPredictorOrders());
    EXPECT_EQ(drain(engine), std::vector<int>{2});
    ASSERT_TRUE(engine.beginGroupValues());
    EXPECT_EQ(drain(engine), (std::vector<int>{7, 8}));

    // Offsets are read at the shared position, whatever list is current.
    engine.rewindList();
    bool missing = true;
    double offset = -1;
    ASSERT_TRUE(engine.nextOffsetValue(&missing, &offset));
    EXPECT_FALSE(missing);
    EXPECT_EQ(offset, 1.5);
    // The stored -inf is reported as missing: the flag is set and the number is given as 0 rather
    // than as infinity.
    ASSERT_TRUE(engine.nextOffsetValue(&missing, &offset));
    EXPECT_TRUE(missing);
    EXPECT_EQ(offset, 0.0);
    missing = false;
    EXPECT_FALSE(engine.nextOffsetValue(&missing, &offset));
    EXPECT_FALSE(missing);
    EXPECT_EQ(drain(engine), std::vector<int>{}); // the position moved on with the offsets
}

TEST(VtrVudiLink, FirstBeginDetachesTheDataOptions)
{
    Options options;
    options.data.data()->setPhenoSources({1});
    auto link = makeLink(options);
    SlotEngine engine(link.get());
    // Shared until the first begin: changes to the shared object (made, as the
    // options document does, through its plain pointer) are seen.
    const_cast<VudiDataOptionsData*>(options.data.constData())->setPhenoSources({2});
    EXPECT_EQ(link->m_dataOptions.constData(), options.data.constData());
    // Beginning a list gives the link its own copy, so the later change to {0, 1, 2} leaves it
    // with the single source 2, handed out as 3.
    ASSERT_TRUE(engine.beginPhenoSources());
    EXPECT_NE(link->m_dataOptions.constData(), options.data.constData());
    const_cast<VudiDataOptionsData*>(options.data.constData())->setPhenoSources({0, 1, 2});
    EXPECT_EQ(engine.listLength(), 1);
    EXPECT_EQ(drain(engine), std::vector<int>{3});
    // The creator's handle and object outlive the link.
    link.reset();
    EXPECT_EQ(options.data.constData()->phenoSources(), (QVector<int>{0, 1, 2}));
}

TEST(VtrVudiLink, SourcesOutsideThePhenotypeViewAreRefused)
{
    struct Case { const char* field; bool (SlotEngine::*begin)(); };
    const std::vector<Case> cases = {
        {"phenoSources", &SlotEngine::beginPhenoSources},
        {"predictorSources", &SlotEngine::beginPredictorSources},
        {"interactionSources", &SlotEngine::beginInteractionSources},
        {"groupingSource", &SlotEngine::beginGroupingSource},
        {"censoringSource", &SlotEngine::beginCensoringSource},
    };
    for (const Case& c : cases) {
        // With three phenotypes the valid sources are 0 to 2, so 3 is the first value past the end
        // and -1 the first below. The leading 0 is valid, which means the check has to look beyond
        // the first entry.
        for (int bad : {3, -1}) {
            Options options;
            options.data.data()->setProperty(c.field, QVariant::fromValue(QVector<int>{0, bad}));
            auto link = makeLink(options, 3);
            SlotEngine engine(link.get());
            EXPECT_FALSE((engine.*c.begin)()) << c.field;
            EXPECT_EQ(engine.listLength(), 0);
            EXPECT_FALSE(link->ok());
            EXPECT_TRUE(link->errorText().contains(c.field)) << link->errorText().toStdString();
            EXPECT_TRUE(link->errorText().contains(QString::number(bad)));
        }
    }
}

TEST(VtrVudiLink, LastErrorTextWins)
{
    Options options;
    auto link = makeLink(options);
    SlotEngine engine(link.get());
    engine.setErrorText("first");
    engine.setErrorText("second");
    EXPECT_EQ(link->errorText(), "second");
    EXPECT_FALSE(link->ok());

    auto quiet = makeLink(options);
    // A null text still marks the link as failed but leaves the error text empty.
    SlotEngine(quiet.get()).setErrorText(nullptr);
    EXPECT_FALSE(quiet->ok());
    EXPECT_TRUE(quiet->errorText().isEmpty());
}

TEST(VtrVudiLink, ADesignOnlyLinkHasNoData)
{
    VudiDesignOptions design(new VudiDesignOptionsData);
    // One entry makes one configuration, and its 5 comes out through the last pointer. Without
    // data, the counts are 0, the genotypes null and the marker name empty.
    design.data()->setNumFamiliesVect({5});
    TestLink link(design);
    SlotEngine engine(&link);
    EXPECT_FALSE(engine.hasData());
    EXPECT_EQ(engine.markerCount(), 0);
    EXPECT_EQ(engine.individualCount(), 0);
    EXPECT_EQ(engine.phenotypeCount(), 0);
    EXPECT_EQ(engine.markerGenotypes(0), nullptr);
    EXPECT_STREQ(engine.markerName(0), "");
    EXPECT_EQ(engine.familyConfigurationCount(), 1);
    int o, m, c, a, f = 0;
    EXPECT_TRUE(engine.nextFamilyConfiguration(&o, &m, &c, &a, &f));
    EXPECT_EQ(f, 5);
}
