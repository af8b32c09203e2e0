/*
 * Checks how a link turns a data view and options into phenotypes, predictors and markers, and how
 * it words the parameters text. WideFixture writes a two-row data set, reopens it and offers it as
 * a view; a test sets options, builds a SetUpLink on that view and questions it through SlotEngine
 * or parametersText. Links are built in two ways: from the options' column lists, or from a column
 * limit that makes a range of columns the phenotypes. The closing test calls the text functions
 * directly, without data or a link.
 */
#include "SlotEngine.h"
#include "TestLink.h"

#include "vudi/AnalysisParametersText.h"

#include "core/datasets/DataView.h"
#include "core/datasets/DsfDataSet.h"
#include "core/datasets/DsfWriter.h"
#include "core/datasets/MarkerMap.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <climits>
#include <cmath>
#include <vector>

namespace {

// Pedigree columns 0 to 3, numeric columns c4 to c9 (c7 integer, the others
// real), genotype columns g10, g11.
class WideFixture
{
public:
    // Writes the file in an inner scope, so the writer is gone before the file is opened for
    // reading. Every step is chained through ok, so after a failure the later ones are skipped and
    // base stays empty; a test must assert ok before it uses the view.
    WideFixture()
    {
        const QString path = dir.filePath("wide.dsf");
        {
            DsfWriter w(path, "Data", 2);
            const double values[2] = {1.0, 2.0};
            ok = w.isOpen() && w.writeRowLabels("Individual", {"a", "b"}, false);
            for (const char* name : {"family", "id", "father", "mother"})
                ok = ok && w.writeCategoricalColumn(name, {"F", "?"}, 0);
            // INT_MIN is the missing value of an integer column; the CNV test below reads it back
            // as -INFINITY.
            const int counts[2] = {3, INT_MIN};
            // The digit in each name equals the column's index, so source 7 in a test means c7.
            for (int c = 4; c <= 9; ++c)
                ok = ok && (c == 7 ? w.writeIntColumn("c7", counts, 0)
                                   : w.writeDoubleColumn("c" + QByteArray::number(c), values, 0));
            ok = ok && w.writeCategoricalColumn("g10", {"A_C", "C_C"}, 1) &&
                 w.writeCategoricalColumn("g11", {"T_T", "?_?"}, 1) && w.finish();
        }
        QString error;
        set.reset(openDsfDataSet("Data", path, &error));
        ok = ok && set && set->open();
        if (ok)
            base.setDataSet(set.get());
    }
    // Takes things down from the outside in: the view lets go of the set, the set is closed and
    // freed, and then the remaining DSF files are closed.
    ~WideFixture()
    {
        base = DataView();
        if (set)
            set->close();
        set.reset();
        closeAllDsfFiles();
    }

    bool ok = false;
    // Declared before set and base, so it is destroyed after them and the directory outlasts its
    // readers.
    QTemporaryDir dir;
    std::unique_ptr<DsfDataSet> set;
    DataView base;
};

// Answers the callbacks these tests do not look at with fixed values, and makes m_dataOptions
// public so that a test can see the link's own copy of the options.
class SetUpLink : public VtrVudiLink
{
public:
    using VtrVudiLink::VtrVudiLink;
    const char* dataFilePath() override { return ""; }
    void setProgressTotal(int) override {}
    bool reportProgress(int) override { return true; }
    int progressQuery(const char*) override { return 0; }
    void progressNotice(const char*) override {}
    QString outputDataSetPath() override { return QString(); }
    using VtrVudiLink::m_dataOptions;
};

struct Options
{
    VudiDataOptions data{new VudiDataOptionsData};
    VudiPhenoOptions pheno{new VudiPhenoOptionsData};
    VudiCompOptions comp{new VudiCompOptionsData};
};

// Asks through the engine's interface, where phenotypes are numbered from 1 up to and including
// the count.
QStringList phenotypeNames(VtrVudiLink& link)
{
    SlotEngine e(&link);
    QStringList names;
    for (int p = 1; p <= e.phenotypeCount(); ++p)
        names.append(QString::fromUtf8(e.phenotypeName(p)));
    return names;
}

QStringList markerNames(VtrVudiLink& link)
{
    SlotEngine e(&link);
    QStringList names;
    // Marker numbers start at 0, unlike phenotype numbers.
    for (int m = 0; m < e.markerCount(); ++m)
        names.append(QString::fromUtf8(e.markerName(m)));
    return names;
}

// The text is compared exactly, spaces included. Each transformation line begins with a newline
// instead of ending in one, so a separate newline has to close the third.
const QString defaultPhenotypeSection = "Maximum number of phenotypes in a group:   1\n"
                                        "Minimum number of phenotypes in a group:   1\n"
                                        "Offset type:\n"
                                        "  Standard phenotypic residuals"
                                        "\nTransformation for phenotypes:   None"
                                        "\nTransformation for predictors:   None"
                                        "\nTransformation for interactions:   None"
                                        "\n"
                                        "Compute all predictor sub-models:   No\n"
                                        "Compute all interaction sub-models:   No\n"
                                        "Perform analysis on haplotypes:   No\n"
                                        "MFBAT testing:   No\n"
                                        "Use alternative rapid pedigree algorithm:   Yes\n"
                                        "Use permutation testing:   No\n";

// Follows the phenotype section after one empty line when a link has default options and is in
// neither QC nor CNV mode.
const QString defaultTestSection = "Selected test statistic:   FBAT-GEE\n"
                                   "Genetic model:   Additive\n"
                                   "Null hypothesis:   \n  No linkage and no association\n"
                                   "Screening based on:   Conditional power\n"
                                   "\n"
                                   "Maximum pedigree size:   14\n"
                                   "Empirical distribution for P(x|H1):\n    Continuous phenotypes\n"
                                   "Minimal number of informative families:   10\n"
                                   "Maximal number of GEE iterations:   1\n"
                                   "Significance level:   0.05\n"
                                   "Use compact output format:   No\n"
                                   "Display p-values as signed numbers\n"
                                   "  (to show the direction of the main effect):   No\n"
                                   "Display -log 10 (p-values)\n"
                                   "  in addition to the p-values themselves:   No\n"
                                   "Display detailed statistics:   No\n"
                                   "Output informative families:   No\n";

} // namespace

TEST(VtrVudiLinkSetUp, OptionDrivenLinkCollectsItsColumns)
{
    WideFixture f;
    ASSERT_TRUE(f.ok);
    Options o;
    // The link gathers each column once, in order of first use: 7 and 3 from the phenotypes, then
    // 9 from the predictors, as 3 is already there. The lists are renumbered to positions in that
    // collection, so {7, 3} becomes {0, 1} and {3, 9} becomes {1, 2}.
    o.data.data()->setPhenoSources({7, 3});
    o.data.data()->setPredictorSources({3, 9});
    SetUpLink link(&f.base, o.data, o.pheno, o.comp);
    EXPECT_EQ(phenotypeNames(link), (QStringList{"c7", "mother", "c9"}));
    EXPECT_EQ(link.m_dataOptions.constData()->phenoSources(), (QVector<int>{0, 1}));
    EXPECT_EQ(link.m_dataOptions.constData()->predictorSources(), (QVector<int>{1, 2}));
    // Renumbering happens in the link's copy; the caller's options still hold the view's column
    // numbers.
    EXPECT_EQ(o.data.constData()->phenoSources(), (QVector<int>{7, 3}));
    EXPECT_EQ(o.data.constData()->predictorSources(), (QVector<int>{3, 9}));
    EXPECT_EQ(markerNames(link), (QStringList{"g10", "g11"}));
    SlotEngine e(&link);
    EXPECT_TRUE(e.hasData());
    EXPECT_EQ(e.individualCount(), 2);
    ASSERT_TRUE(e.beginPredictorSources());
    int v = 0;
    // The first predictor is stored as position 1 but handed out as phenotype number 2, so the
    // value can go straight to phenotypeName.
    ASSERT_TRUE(e.nextListValue(&v));
    EXPECT_STREQ(e.phenotypeName(v), "mother");
}

TEST(VtrVudiLinkSetUp, OptionDrivenLinkInQcMode)
{
    WideFixture f;
    ASSERT_TRUE(f.ok);
    Options o;
    o.data.data()->setTransmissionQc(true);
    // QC mode takes precedence over CNV: the markers are the genotype columns, although CNV mode
    // without a marker map would give none.
    o.data.data()->setIsCnv(true);
    o.data.data()->setPhenoSources({7, 3});
    SetUpLink link(&f.base, o.data, o.pheno, o.comp);
    EXPECT_EQ(phenotypeNames(link), QStringList());
    // No phenotypes are collected in QC mode, so the sources keep the view's column numbers.
    EXPECT_EQ(link.m_dataOptions.constData()->phenoSources(), (QVector<int>{7, 3}));
    EXPECT_EQ(markerNames(link), (QStringList{"g10", "g11"}));
}

TEST(VtrVudiLinkSetUp, CnvMarkersAreTheNumericColumnsTheMarkerMapMaps)
{
    WideFixture f;
    ASSERT_TRUE(f.ok);
    // Covers columns 0 to 5, so the first entry appended to it belongs to c6.
    const QVector<int> unmapped6(6, -1);
    struct Case
    {
        QVector<int> mapping;
        QStringList markers;
        const char* why;
    };
    // A column becomes a marker when it is numeric and its entry is not negative. In the third
    // case columns 0 to 3 and 10 to 11 have such entries but are not numeric, and c4 to c8 have
    // negative ones, which leaves c9. In the fourth, 14 entries meet 12 columns, and sharing the
    // target 0 does not merge markers.
    const std::vector<Case> cases = {
        {unmapped6 + QVector<int>{0, 1, -1, -1}, {"c6", "c7"}, "a real and an integer column mapped"},
        {unmapped6 + QVector<int>{0}, {"c6"}, "the columns past the mapping's end have no entry"},
        {{0, 1, 2, 3, -1, -7, -1, -2147483647 - 1, -1, 4, 5, 6}, {"c9"},
         "pedigree and genotype columns and negative entries are no markers"},
        {QVector<int>(14, 0), {"c4", "c5", "c6", "c7", "c8", "c9"}, "entries past the last column are unused"},
        {{}, {}, "an empty mapping maps nothing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Options o;
        o.data.data()->setIsCnv(true);
        // The map is attached to a copy of the view, so f.base stays without one; the unmapped
        // link further down depends on that.
        DataView base = f.base;
        MarkerMap* map = new MarkerMap;
        map->setColMapping(c.mapping);
        base.setColumnMetaData(map);
        SetUpLink link(&base, o.data, o.pheno, o.comp);
        EXPECT_EQ(markerNames(link), c.markers);
    }

    // The engine reads the mapped columns' own values.
    DataView base = f.base;
    MarkerMap* map = new MarkerMap;
    map->setColMapping(unmapped6 + QVector<int>{0, 1, -1, -1});
    base.setColumnMetaData(map);
    Options o;
    o.data.data()->setIsCnv(true);
    SetUpLink link(&base, o.data, o.pheno, o.comp);
    SlotEngine e(&link);
    ASSERT_EQ(e.markerCount(), 2);
    const double* real = e.markerValues(0);
    EXPECT_EQ(QVector<double>(real, real + 2), (QVector<double>{1.0, 2.0}));
    // An integer column is delivered as doubles: 3 becomes 3.0 and the missing INT_MIN becomes
    // -INFINITY.
    const double* counts = e.markerValues(1);
    EXPECT_EQ(QVector<double>(counts, counts + 2), (QVector<double>{3.0, -INFINITY}));

    // Without a marker map there are none; outside CNV mode, and in QC mode,
    // the genotype columns are the markers, map or no map.
    SetUpLink unmappedLink(&f.base, o.data, o.pheno, o.comp);
    EXPECT_EQ(markerNames(unmappedLink), QStringList());
    Options plain;
    // This view does carry the map, which shows that CNV mode, not the map's presence, decides
    // where markers come from.
    SetUpLink plainLink(&base, plain.data, plain.pheno, plain.comp);
    EXPECT_EQ(markerNames(plainLink), (QStringList{"g10", "g11"}));
}

TEST(VtrVudiLinkSetUp, ColumnsTheViewDoesNotHaveAreRefusedAtTheListBegin)
{
    WideFixture f;
    ASSERT_TRUE(f.ok);
    Options o;
    // The view has columns 0 to 11, so 5 exists and 40 does not. The valid column is still
    // collected, but the list as a whole is refused when the engine begins it.
    o.data.data()->setPhenoSources({5, 40});
    SetUpLink link(&f.base, o.data, o.pheno, o.comp);
    EXPECT_EQ(phenotypeNames(link), QStringList{"c5"});
    SlotEngine e(&link);
    // Once the text is cleared, the message checked below can come only from the begin call that
    // follows.
    e.setErrorText(nullptr); // the composed text already began the list once
    EXPECT_FALSE(e.beginPhenoSources());
    EXPECT_TRUE(link.errorText().contains("phenoSources"));
}

TEST(VtrVudiLinkSetUp, PhenotypeRangeLink)
{
    WideFixture f;
    ASSERT_TRUE(f.ok);
    Options o;
    // The number is an exclusive upper limit and the phenotypes start at column 4, so 7 gives c4,
    // c5 and c6.
    SetUpLink seven(f.base, 7, o.data, o.pheno, o.comp);
    EXPECT_EQ(phenotypeNames(seven), (QStringList{"c4", "c5", "c6"}));
    EXPECT_TRUE(SlotEngine(&seven).hasData());
    // A range link offers no markers, even though the view has genotype columns.
    EXPECT_EQ(SlotEngine(&seven).markerCount(), 0);
    // A limit equal to the first phenotype column leaves an empty range.
    SetUpLink four(f.base, 4, o.data, o.pheno, o.comp);
    EXPECT_EQ(phenotypeNames(four), QStringList());
    // A limit past the end is cut to the 12 columns there are, giving 12 - 4 = 8 phenotypes; the
    // genotype columns g10 and g11 are among them.
    SetUpLink beyond(f.base, 99, o.data, o.pheno, o.comp);
    EXPECT_EQ(phenotypeNames(beyond).size(), 8);
}

TEST(VtrVudiLinkSetUp, ParametersTextWithDefaults)
{
    WideFixture f;
    ASSERT_TRUE(f.ok);
    Options o;
    o.data.data()->setPhenoSources({4, 6});
    SetUpLink link(&f.base, o.data, o.pheno, o.comp);
    // Names are joined by two spaces on one line, and an empty line separates them from the option
    // sections.
    EXPECT_EQ(link.parametersText(), "\n==== VUDI Analysis Parameters ====\nPhenotypes selected:\n  c4  c6"
                                     "\n\n" +
                                         defaultPhenotypeSection + "\n" + defaultTestSection);

    Options qc;
    // QC mode has its own title and a much shorter text: no phenotype list, no test statistic, and
    // a closing line for the kind of output.
    qc.data.data()->setTransmissionQc(true);
    SetUpLink qcLink(&f.base, qc.data, qc.pheno, qc.comp);
    EXPECT_EQ(qcLink.parametersText(), "\n==== VUDI QA Analysis Parameters ====\n\n"
                                       "Use alternative rapid pedigree algorithm:   Yes\n"
                                       "\n"
                                       "Maximum pedigree size:   14\n"
                                       "Display -log 10 (p-values)\n"
                                       "  in addition to the p-values themselves:   No\n"
                                       "\nOutput:   by proband\n");
}

TEST(VtrVudiLinkSetUp, ParametersTextVariables)
{
    WideFixture f;
    ASSERT_TRUE(f.ok);
    Options o;
    VudiDataOptionsData* d = o.data.data();
    d->setIsCnv(true);
    d->setPredictorSources({4, 5});
    // Orders are matched to predictors by position, and a predictor without one is shown with a
    // question mark: c4 (2), c5 (?).
    d->setPredictorOrders({2}); // the second predictor has no power
    d->setInteractionSources({6, 7, 8});
    // An offset of -INFINITY stands for the mean and prints as Mean, 0.25 prints as it is, and the
    // missing third entry prints as 0.
    d->setOffsetValues({-INFINITY, 0.25}); // the third has no offset
    d->setGroupingSource({9});
    d->setGroupValues({1, 2});
    d->setCensoringSource({5});
    SetUpLink link(&f.base, o.data, o.pheno, o.comp);
    const QString text = link.parametersText();
    // The phenotype heading appears even though no phenotype was chosen, with nothing beneath it.
    // The remaining blocks follow in a fixed order, and the censor variable has a colon but no
    // values.
    EXPECT_TRUE(text.startsWith("\n==== VUDI CNV Analysis Parameters ====\nPhenotypes selected:\n"
                                "\nPredictors and maximum powers selected:\n  c4 (2)  c5 (?)"
                                "\nInteraction variables and offsets selected:\n  c6 (Mean)  c7 (0.25)  c8 (0)"
                                "\nGrouping variable and groups selected:\n  c9:   1  2"
                                "\nCensor variable selected:\n  c5:\n\n"))
        << text.toStdString();
    // CNV mode leaves out the haplotype, MFBAT, permutation, model, screening,
    // pedigree-size, distribution, compact-output and family lines.
    for (const char* absent : {"haplotypes", "MFBAT", "permutation", "Genetic model", "Screening",
                               "pedigree size", "Empirical", "compact", "informative families"})
        EXPECT_FALSE(text.contains(absent)) << absent;
}

TEST(VtrVudiLinkSetUp, OptionSectionLines)
{
    VudiPhenoOptions pheno(new VudiPhenoOptionsData);
    VudiPhenoOptionsData* p = pheno.data();
    // Type 7 has no wording, so the heading stands alone and the transformation lines follow
    // directly.
    p->setPhenoOffsetType(7);
    EXPECT_TRUE(phenotypeOptionsText(pheno, false, false).contains("Offset type:\n\nTransformation for phenotypes"));
    // Type 4 is the user-specified offset, the case in which the offset value itself is printed.
    p->setPhenoOffsetType(4);
    p->setPhenoOffset(0.125);
    EXPECT_TRUE(phenotypeOptionsText(pheno, false, false).contains("  User-specified offset of:  0.125\n"));
    p->setHaploAnalysis(true);
    p->setAnalyzeAllSubHaplos(true);
    // A length of 0 means that no length is singled out, and the text says that all lengths are
    // used.
    p->setSubHaploLength(0);
    p->setPerformMfbat(true);
    const QString haplo = phenotypeOptionsText(pheno, false, false);
    EXPECT_TRUE(haplo.contains("All subhaplotypes are analyzed:   Yes\n  Subhaplotypes of all lengths are used.\n"
                               "  Subhaps are from adjacent markers:   No\n"));
    EXPECT_TRUE(haplo.contains("Maximal number of mating types:   16\n"));
    EXPECT_TRUE(haplo.contains("  Minimum phenotypes for MFBAT:   1\n  Use simplified variance structure"));
    // With haplotype analysis and MFBAT both on, the phenotype minimum is listed without a marker
    // line.
    EXPECT_FALSE(haplo.contains("markers for MFBAT"));
    // Rapid analysis adds its own note under the haplotype line and drops the limit on mating
    // types that was printed before.
    p->setRapidAnalysis(true);
    const QString rapid = phenotypeOptionsText(pheno, false, false);
    EXPECT_TRUE(rapid.contains("Perform analysis on haplotypes:   Yes\n  (Rapid analysis utilized.)\n"));
    EXPECT_FALSE(rapid.contains("mating types"));

    VudiCompOptions comp(new VudiCompOptionsData);
    // A model of -1 has no name, and its line then lacks the newline too, so the null hypothesis
    // label continues on the same line.
    comp.data()->setFbatGeneticModel(-1);
    comp.data()->setNullHypothesis(2);
    // Turning GEE off changes the statistic to FBAT-LOGRANK and removes the line about GEE
    // iterations.
    comp.data()->setFbatGee(false);
    // Small levels are printed with an exponent of at least two digits, so 1e-7 reads 1e-07.
    comp.data()->setFbatSignificanceLevel(1e-7);
    const QString test = computationOptionsText(comp, false, false);
    EXPECT_TRUE(test.startsWith("Selected test statistic:   FBAT-LOGRANK\nGenetic model:   Null hypothesis:   "
                                "\n  Linkage and no association (sw)\n"));
    EXPECT_TRUE(test.contains("Significance level:   1e-07\n"));
    EXPECT_FALSE(test.contains("GEE iterations"));
    EXPECT_EQ(transformationLine("x", 2), "\nTransformation for x:   Z-Scores");
    // Transformation 2 has a name but 3 does not; the label is then kept with nothing after it.
    EXPECT_EQ(transformationLine("x", 3), "\nTransformation for x:   ");
    // Unlike a transformation line, a yes/no line ends with its newline, which matters when the
    // pieces are joined.
    EXPECT_EQ(yesNoLine("L", true), "L:   Yes\n");
}
