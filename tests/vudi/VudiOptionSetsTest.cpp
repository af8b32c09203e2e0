/*
 * Pins down the option sets of the vudi classes: field names, order, titles, defaults, bounds,
 * validation messages and the behaviour of the CNV variants. The expected fields are written as
 * tables of FieldRow, and optionSets links each table to its meta class singletons. The field test
 * creates an object from the meta class, reads it by property name and compares it with the row at
 * the same index. Field order matters twice, since rows are matched to fields by position and
 * validation reports the first failing field in that order. A change to a field therefore has to
 * be made in its table as well.
 */
#include "vudi/VudiCompOptions.h"
#include "vudi/VudiDataOptions.h"
#include "vudi/VudiDesignOptions.h"
#include "vudi/VudiPhenoOptions.h"

#include "core/values/TypedValue.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QMetaProperty>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace {

// Expected state of one field. The same row type serves bool, int, double and list fields, so the
// default is kept as a QVariant and the bounds as double.
struct FieldRow
{
    // Serves as the field name, the name of the meta type and the Qt property name, which all have
    // to be the same text.
    const char* key;
    // One of bool, int, double, intlist and doublelist. For a list, isEmptyList also uses it to
    // choose the element type.
    const char* typeName;
    // Compared in full, except for gfbat, where only the beginning has to match. An empty text
    // means that the field is expected to have no title.
    const char* title;
    // The type counts as well as the value: QVariant(0.0) and QVariant(0) are different
    // expectations.
    QVariant defaultValue; // invalid for lists, whose default is empty
    // Both bounds are inclusive. An unset bound is not skipped by the checks: a numeric field must
    // then have no bound on that side.
    std::optional<double> lower;
    std::optional<double> upper;
};

// The field tables as the option-set definitions list them.
const std::vector<FieldRow> dataFields = {
    {"isCnv", "bool", "", QVariant(false), std::nullopt, std::nullopt},
    {"useMultiProc", "bool", "", QVariant(false), std::nullopt, std::nullopt},
    {"transmissionQc", "bool", "", QVariant(false), std::nullopt, std::nullopt},
    {"phenoSources", "intlist", "", QVariant(), std::nullopt, std::nullopt},
    {"predictorSources", "intlist", "", QVariant(), std::nullopt, std::nullopt},
    {"interactionSources", "intlist", "", QVariant(), std::nullopt, std::nullopt},
    {"groupingSource", "intlist", "", QVariant(), std::nullopt, std::nullopt},
    {"censoringSource", "intlist", "", QVariant(), std::nullopt, std::nullopt},
    {"predictorOrders", "intlist", "", QVariant(), std::nullopt, std::nullopt},
    {"offsetValues", "doublelist", "", QVariant(), std::nullopt, std::nullopt},
    {"groupValues", "intlist", "", QVariant(), std::nullopt, std::nullopt},
};

// Serves both the plain and the CNV phenotype set. isCnv must stay in front, because the CNV
// comparison looks at fields[0]. Its default is written for the plain class; the CNV class is
// expected to start with true. mminPhenos and the three fields after it have no bounds, unlike
// minPhenosGroup, which may not go below 0.
const std::vector<FieldRow> phenoFields = {
    {"isCnv", "bool", "", QVariant(false), std::nullopt, std::nullopt},
    {"minPhenosGroup", "int", "Min Number of Phenotypes per Group", QVariant(1), 0, std::nullopt},
    {"maxPhenosGroup", "int", "Max Number of Phenotypes per Group", QVariant(1), 0, std::nullopt},
    {"phenoOffsetType", "int", "Offset", QVariant(3), std::nullopt, std::nullopt},
    {"phenoOffset", "double", "Specify Offset", QVariant(0.0), std::nullopt, std::nullopt},
    {"phenotypeTrans", "int", "Phenotype Transformations", QVariant(0), std::nullopt, std::nullopt},
    {"predictorTrans", "int", "Predictor Transformations", QVariant(0), std::nullopt, std::nullopt},
    {"interactionTrans", "int", "Interaction Transformations", QVariant(0), std::nullopt, std::nullopt},
    {"allPredSubModels", "bool", "Compute All Predictor Sub-Models", QVariant(false), std::nullopt, std::nullopt},
    {"allInterSubModels", "bool", "", QVariant(false), std::nullopt, std::nullopt},
    {"haploAnalysis", "bool", "", QVariant(false), std::nullopt, std::nullopt},
    {"overallHaploTest", "bool", "", QVariant(false), std::nullopt, std::nullopt},
    {"haploCutoffFreq", "double", "Cutoff Frequency For Overall Haplotype Test", QVariant(0.01), 0.0, std::nullopt},
    {"analyzeAllSubHaplos", "bool", "Analyze All Sub-Haplotypes", QVariant(false), std::nullopt, std::nullopt},
    {"subHaploLength", "int", "Length of Sub-Haplotypes", QVariant(1), 0, 8},
    {"onlyAdjacentSnps", "bool", "Only Sub-Haplotypes Defined by Adjacent SNPs", QVariant(false), std::nullopt, std::nullopt},
    {"inferMissingGenotypes", "bool", "Infer Missing Genotypes in Haplotypes", QVariant(false), std::nullopt, std::nullopt},
    {"removeAmbiguousHaplos", "bool", "Remove Ambiguous Haplotypes From the Analysis", QVariant(false), std::nullopt, std::nullopt},
    {"maxMatingTypes", "int", "Maximal Number of Mating Types for Computation", QVariant(16), 1, std::nullopt},
    {"performMfbat", "bool", "Perform MFBAT Test", QVariant(false), std::nullopt, std::nullopt},
    {"mminPhenos", "int", "Min Number of MFBAT Phenotypes", QVariant(1), std::nullopt, std::nullopt},
    {"mmaxPhenos", "int", "Max Number of MFBAT Phenotypes", QVariant(1), std::nullopt, std::nullopt},
    {"mminMarkers", "int", "Min Number of MFBAT Markers", QVariant(1), std::nullopt, std::nullopt},
    {"mmaxMarkers", "int", "Max Number of MFBAT Markers", QVariant(1), std::nullopt, std::nullopt},
    {"mfbatcov", "bool", "Use Simplified Variance Structure", QVariant(false), std::nullopt, std::nullopt},
    {"rapidPedigree", "bool", "Use Alternative Rapid Pedigree Algorithm", QVariant(true), std::nullopt, std::nullopt},
    {"rapidAnalysis", "bool", "Perform Rapid Analysis", QVariant(false), std::nullopt, std::nullopt},
    {"permutationTesting", "bool", "Permutation Testing", QVariant(false), std::nullopt, std::nullopt},
    {"numPermutations", "int", "Number of Permutations", QVariant(100), 1, 1000000},
};

// Shared by the plain and the CNV computation set in the same way, again with isCnv in front. The
// lower bounds differ from field to field: maxNonFounders starts at 2, while minFamilies and
// maxGeeIterations accept 0. fbatSignificanceLevel has no upper bound, which is why the validation
// test expects 2.0 to pass.
const std::vector<FieldRow> compFields = {
    {"isCnv", "bool", "", QVariant(false), std::nullopt, std::nullopt},
    {"fbatGee", "bool", "FBAT - GEE", QVariant(true), std::nullopt, std::nullopt},
    {"fbatPc", "bool", "FBAT - PC", QVariant(false), std::nullopt, std::nullopt},
    {"fbatLogrank", "bool", "FBAT - LOGRANK", QVariant(false), std::nullopt, std::nullopt},
    {"fbatGeneticModel", "int", "Genetic Model", QVariant(0), std::nullopt, std::nullopt},
    {"nullHypothesis", "int", "Null Hypothesis", QVariant(0), std::nullopt, std::nullopt},
    {"screenPower", "bool", "Screening Based on Conditional Power Calculations", QVariant(true), std::nullopt, std::nullopt},
    {"screenParametric", "bool", "Screening Based On Non-Parametric Approach", QVariant(false), std::nullopt, std::nullopt},
    {"gfbat", "bool", "Adjust FBAT statistic for environmental correlation (GFBATs)", QVariant(false), std::nullopt, std::nullopt},
    {"maxNonFounders", "int", "Maximum Number of Non-Founders", QVariant(14), 2, std::nullopt},
    {"empiricalDistribution", "int", "Empirical Distribution For Phenotypes", QVariant(0), std::nullopt, std::nullopt},
    {"minFamilies", "int", "Min. Number of Informative Families", QVariant(10), 0, std::nullopt},
    {"maxGeeIterations", "int", "Maximal Iterations for GEE", QVariant(1), 0, std::nullopt},
    {"fbatSignificanceLevel", "double", "Significance Level", QVariant(0.05), 0.0, std::nullopt},
    {"useCompactOutput", "bool", "Use Compact Output Format", QVariant(false), std::nullopt, std::nullopt},
    {"useSignedPValues", "bool", "Display p-values as signed numbers to show the direction of the main effect", QVariant(false), std::nullopt, std::nullopt},
    {"outputNegLog10P", "bool", "Output -log 10 p-values", QVariant(false), std::nullopt, std::nullopt},
    {"transmissionMarkerOut", "bool", "Output by Marker", QVariant(false), std::nullopt, std::nullopt},
    {"transmissionProbandOut", "bool", "Output by Proband", QVariant(true), std::nullopt, std::nullopt},
    {"transmissionAllOut", "bool", "Output All Details", QVariant(false), std::nullopt, std::nullopt},
    {"infoFamList", "bool", "Output informative families for each test", QVariant(false), std::nullopt, std::nullopt},
    {"detailedStats", "bool", "Output detailed statistics for ech test", QVariant(false), std::nullopt, std::nullopt},
};

// 54 fields, a number that the data form test repeats. Bounds written as the integers 0 and 1
// become double when the row is built. Only pDiseaseGivenMarker and the three call rates have an
// upper bound, and it is 1. offset, caseControlRatio and geneticModel are numbers without any
// bound, so negative values are valid for them.
const std::vector<FieldRow> designFields = {
    {"powerBinary", "bool", "", QVariant(true), std::nullopt, std::nullopt},
    {"powerContinuous", "bool", "", QVariant(false), std::nullopt, std::nullopt},
    {"powerCaseControl", "bool", "", QVariant(false), std::nullopt, std::nullopt},
    {"powerQuantitative", "bool", "", QVariant(false), std::nullopt, std::nullopt},
    {"significanceLevel", "double", "Significance Level", QVariant(0.01), 0, std::nullopt},
    {"offset", "double", "offset", QVariant(-2.0), std::nullopt, std::nullopt},
    {"methodNumericIntegration", "bool", "", QVariant(true), std::nullopt, std::nullopt},
    {"methodApproximation", "bool", "", QVariant(false), std::nullopt, std::nullopt},
    {"methodSimulation", "bool", "", QVariant(false), std::nullopt, std::nullopt},
    {"methodSampleSize", "bool", "", QVariant(false), std::nullopt, std::nullopt},
    {"methodPower", "bool", "", QVariant(false), std::nullopt, std::nullopt},
    {"numFamiliesVect", "intlist", "", QVariant(), std::nullopt, std::nullopt},
    {"numMissingParentsVect", "intlist", "", QVariant(), std::nullopt, std::nullopt},
    {"conditionProband1Vect", "intlist", "", QVariant(), std::nullopt, std::nullopt},
    {"conditionProband2Vect", "intlist", "", QVariant(), std::nullopt, std::nullopt},
    {"phenotypeAdditionalVect", "intlist", "", QVariant(), std::nullopt, std::nullopt},
    {"numOffspringVect", "intlist", "", QVariant(), std::nullopt, std::nullopt},
    {"selectedConditionVect", "intlist", "", QVariant(), std::nullopt, std::nullopt},
    {"condLower1", "doublelist", "", QVariant(), std::nullopt, std::nullopt},
    {"condLower2", "doublelist", "", QVariant(), std::nullopt, std::nullopt},
    {"condUpper1", "doublelist", "", QVariant(), std::nullopt, std::nullopt},
    {"condUpper2", "doublelist", "", QVariant(), std::nullopt, std::nullopt},
    {"basisAlleleFreq", "bool", "", QVariant(true), std::nullopt, std::nullopt},
    {"basisPenetrance", "bool", "", QVariant(false), std::nullopt, std::nullopt},
    {"basisOddsRatio", "bool", "", QVariant(false), std::nullopt, std::nullopt},
    {"basisAllelicOddsRatio", "bool", "", QVariant(false), std::nullopt, std::nullopt},
    {"basisHeritability", "bool", "", QVariant(false), std::nullopt, std::nullopt},
    {"penetranceAA", "double", "AA", QVariant(0.8), 0, std::nullopt},
    {"penetranceAB", "double", "AB", QVariant(0.5), 0, std::nullopt},
    {"penetranceBB", "double", "BB", QVariant(0.3), 0, std::nullopt},
    {"markerAlleleFreq", "double", "Allele Frequency (Marker Gene)", QVariant(0.0001), 0, std::nullopt},
    {"diseaseAlleleFreq", "double", "Allele Frequency (Disease Gene)", QVariant(0.2), 0, std::nullopt},
    {"minAlleleFreq", "double", "Min allele frequency of the disease allele", QVariant(0.1), 0, std::nullopt},
    {"geneticFraction", "double", "Genetic Attributable Fraction", QVariant(0.1), 0, std::nullopt},
    {"alleleFreqIncrement", "double", "Allele Frequency Increment", QVariant(0.1), 0, std::nullopt},
    {"pDiseaseGivenMarker", "double", "P(Disease allele A| Marker allele A)", QVariant(1.0), 0, 1},
    {"oddsRatioOR1", "double", "Odds Ratio OR1 (AB versus BB)", QVariant(1.248), 0, std::nullopt},
    {"oddsRatio", "double", "Odds Ratio", QVariant(2.333), 0, std::nullopt},
    {"allelicOddsRatio", "double", "Allelic Odds Ratio", QVariant(0.0), 0, std::nullopt},
    {"heritability", "double", "Heritability", QVariant(0.1), 0, std::nullopt},
    {"geneticModel", "int", "", QVariant(0), std::nullopt, std::nullopt},
    {"popPrevalence", "double", "Population Prevalence", QVariant(0.3), 0, std::nullopt},
    {"sameLocus", "bool", "", QVariant(false), std::nullopt, std::nullopt},
    {"numSimulations", "int", "Number of simulations", QVariant(1000), 1, std::nullopt},
    {"achievedPower", "double", "Achieved power for sample size calculations", QVariant(0.8), 0, std::nullopt},
    {"numCases", "int", "Number of cases", QVariant(300), 0, std::nullopt},
    {"numControls", "int", "Number of controls", QVariant(300), 0, std::nullopt},
    {"caseControlRatio", "double", "Ratio: cases vs. controls", QVariant(1.0), std::nullopt, std::nullopt},
    {"numProbands", "int", "Number of probands", QVariant(2000), 0, std::nullopt},
    {"useGWAandQC", "bool", "", QVariant(false), std::nullopt, std::nullopt},
    {"numGenotyped", "int", "Number of genotyped markers", QVariant(1), 1, std::nullopt},
    {"callRateCommon", "double", "Average call rate for common homozygous genotype", QVariant(1.0), 0, 1},
    {"callRateHetero", "double", "Average call rate for heterozygous genotype", QVariant(1.0), 0, 1},
    {"callRateRare", "double", "Average call rate for rare homozygous genotype", QVariant(1.0), 0, 1},
};

// Connects a meta class with the identity it must report and the rows its fields must match.
struct OptionSet
{
    const char* className;
    const char* description;
    // Points to the singleton returned by instance(), so the holder of this row must not delete
    // it.
    VMetaClassBase* meta;
    // Address of one of the tables above; a plain set and its CNV variant point to the same one.
    const std::vector<FieldRow>* rows;
    // Marks the two expected differences of a CNV class: isCnv starts as true, and the class
    // declares no Qt properties of its own.
    bool cnv;
};

// Both CNV sets use the table of their plain counterpart, so four tables cover six sets. The names
// and descriptions are compared exactly as written here.
std::vector<OptionSet> optionSets()
{
    return {
        {"VudiDataOptions", "VUDI Data", &VudiDataOptionsMeta::instance(), &dataFields, false},
        {"VudiPhenoOptions", "VUDI Pheno", &VudiPhenoOptionsMeta::instance(), &phenoFields, false},
        {"VudiCnvPhenoOptions", "VUDI CNV Pheno", &VudiCnvPhenoOptionsMeta::instance(), &phenoFields, true},
        {"VudiCompOptions", "VUDI Coputation", &VudiCompOptionsMeta::instance(), &compFields, false},
        {"VudiCnvCompOptions", "VUDI CNV Comp", &VudiCnvCompOptionsMeta::instance(), &compFields, true},
        {"VudiDesignOptions", "VUDI Design", &VudiDesignOptionsMeta::instance(), &designFields, false},
    };
}

// The type is tested before the content because value<T>() returns an empty vector when the
// QVariant holds something that cannot be converted. Without the type test an invalid value or a
// property of the wrong type would pass as an empty list. Every type name other than intlist is
// treated as a list of double, so callers should pass list fields only.
bool isEmptyList(const QVariant& value, const QByteArray& typeName)
{
    if (typeName == "intlist")
        return value.userType() == qMetaTypeId<QVector<int>>() && value.value<QVector<int>>().isEmpty();
    return value.userType() == qMetaTypeId<QVector<double>>() && value.value<QVector<double>>().isEmpty();
}

// The concrete meta type decides which limits are compared. A numeric type has two inclusive and
// two strict limits; a row can describe the inclusive ones only, and the strict ones must be at
// their no-bound constants. For subHaploLength, with 0 and 8 in its row, greaterOrEqual must be 0
// and lessOrEqual 8, while greaterThan and lessThan stay unset.
void expectBounds(MetaTypeBase* type, const FieldRow& row)
{
    if (auto* intType = dynamic_cast<MetaTypeInt*>(type)) {
        // Rows hold the bound as double, so it is cast back to int; whole numbers such as 1000000
        // survive that exactly.
        EXPECT_EQ(intType->greaterOrEqual, row.lower ? int(*row.lower) : MetaTypeInt::noLowerBound);
        EXPECT_EQ(intType->lessOrEqual, row.upper ? int(*row.upper) : MetaTypeInt::noUpperBound);
        EXPECT_EQ(intType->greaterThan, MetaTypeInt::noLowerBound);
        EXPECT_EQ(intType->lessThan, MetaTypeInt::noUpperBound);
    } else if (auto* doubleType = dynamic_cast<MetaTypeDouble*>(type)) {
        EXPECT_EQ(doubleType->greaterOrEqual, row.lower ? *row.lower : MetaTypeDouble::noLowerBound);
        EXPECT_EQ(doubleType->lessOrEqual, row.upper ? *row.upper : MetaTypeDouble::noUpperBound);
        EXPECT_EQ(doubleType->greaterThan, MetaTypeDouble::noLowerBound);
        EXPECT_EQ(doubleType->lessThan, MetaTypeDouble::noUpperBound);
    } else {
        // A meta type that is neither int nor double has no limits to compare here, so its row may
        // not give any.
        EXPECT_FALSE(row.lower || row.upper);
    }
}

} // namespace

TEST(VudiOptionSets, IdentityOfEverySet)
{
    for (const OptionSet& set : optionSets()) {
        EXPECT_STREQ(set.meta->className(), set.className);
        EXPECT_STREQ(set.meta->description(), set.description) << set.className;
        EXPECT_EQ(set.meta->classVersion(), 1) << set.className;
        EXPECT_TRUE(set.meta->classAliases.isEmpty());
        EXPECT_EQ(set.meta->migrate, nullptr);
        // The new object is expected to have no parent and a reference count of 0. No handle holds
        // it, so the unique_ptr is its sole owner and deletes it at the end of the loop body.
        std::unique_ptr<VOptionsData> object(set.meta->create());
        // For a CNV object this has to be the CNV meta class, not the plain one whose fields it
        // shares.
        EXPECT_EQ(object->metaClass(), set.meta) << set.className;
        EXPECT_EQ(object->parent(), nullptr);
        EXPECT_EQ(object->referenceCount(), 0);
        EXPECT_EQ(object->dbId, -1);
        EXPECT_EQ(object->dbGroupId, -1);
    }
}

TEST(VudiOptionSets, FieldNamesTitlesDefaultsAndLimits)
{
    for (const OptionSet& set : optionSets()) {
        SCOPED_TRACE(set.className);
        const std::vector<FieldRow>& rows = *set.rows;
        // Stops the test on a mismatch, because the loop below indexes fields by row number and
        // would run past the end if the meta class had fewer.
        ASSERT_EQ(set.meta->fields.size(), int(rows.size()));
        std::unique_ptr<VOptionsData> object(set.meta->create());
        // One property per field, in field order, after the framework's own.
        const QMetaObject* qmeta = object->metaObject();
        // propertyOffset is the number of inherited properties, so the difference counts those the
        // class itself declares. A CNV class adds none, hence 0, yet property() still finds the
        // inherited ones by name.
        ASSERT_EQ(qmeta->propertyCount() - qmeta->propertyOffset(), set.cnv ? 0 : int(rows.size()));
        for (size_t i = 0; i < rows.size(); ++i) {
            const FieldRow& row = rows[i];
            SCOPED_TRACE(row.key);
            const VMetaField& field = set.meta->fields[int(i)];
            EXPECT_EQ(field.name, QByteArray(row.key));
            EXPECT_TRUE(field.aliases.isEmpty());
            EXPECT_EQ(field.type->typeName, QByteArray(row.typeName));
            EXPECT_EQ(field.type->name, QString(row.key));
            if (QByteArray(row.key) == "gfbat") // the title ends with a citation
                EXPECT_TRUE(field.type->title.startsWith(row.title));
            else
                EXPECT_EQ(field.type->title, QString(row.title));
            // property() returns an invalid QVariant for an unknown name, and that fails in either
            // branch below.
            const QVariant value = object->property(row.key);
            if (row.defaultValue.isValid()) {
                // isCnv is the one default that a CNV set changes. For VudiCnvCompOptions its row
                // says false but true is expected, while maxNonFounders is expected to be 14 in
                // both sets.
                const QVariant expected =
                    set.cnv && QByteArray(row.key) == "isCnv" ? QVariant(true) : row.defaultValue;
                EXPECT_EQ(value, expected);
                // Comparing two QVariants may convert between number types, so an int 0 could
                // equal a double 0.0. The type ids tell them apart.
                EXPECT_EQ(value.userType(), expected.userType());
            } else {
                EXPECT_TRUE(isEmptyList(value, row.typeName));
            }
            expectBounds(field.type, row);
        }
    }
}

TEST(VudiOptionSets, NewDataOptionsAndItsDataForm)
{
    VudiDataOptions options(new VudiDataOptionsData);
    const VudiDataOptionsData* data = options.constData();
    EXPECT_FALSE(data->isCnv());
    EXPECT_FALSE(data->useMultiProc());
    EXPECT_FALSE(data->transmissionQc());
    for (const QVector<int>& list : {data->phenoSources(), data->predictorSources(),
                                     data->interactionSources(), data->groupingSource(),
                                     data->censoringSource(), data->predictorOrders(),
                                     data->groupValues()})
        EXPECT_TRUE(list.isEmpty());
    EXPECT_TRUE(data->offsetValues().isEmpty());
    QString error = "untouched";
    EXPECT_TRUE(options.constData()->metaClass()->validate(data, &error));

    // The form holds the class name and a nested entry for the fields. classVersion, dbId and
    // dbGroupId are expected to be left out for a new object, and indexOf reports an absent key as
    // -1.
    const KeyValuePairs form = VudiDataOptionsMeta::instance().toData(data);
    QByteArray className;
    ASSERT_TRUE(form.getString("className", &className));
    EXPECT_EQ(className, "VudiDataOptions");
    EXPECT_EQ(form.indexOf("classVersion"), -1);
    EXPECT_EQ(form.indexOf("dbId"), -1);
    EXPECT_EQ(form.indexOf("dbGroupId"), -1);
    const int fields = form.indexOf("fields");
    // Has to hold before the value is used as an index; -1 would read outside the list.
    ASSERT_GE(fields, 0);
    // All 11 fields are written, although each still has its default value.
    EXPECT_EQ(form.values[fields].keyValuePairs().keys.size(), 11);

    // An object on the stack, held by no handle, can be turned into a form as well.
    const VudiDesignOptionsData designData;
    const KeyValuePairs design = VudiDesignOptionsMeta::instance().toData(&designData);
    EXPECT_EQ(design.values[design.indexOf("fields")].keyValuePairs().keys.size(), 54);
}

// The steps for one pair build on each other: base and cnv keep the values left by the step
// before, so moving a block changes what the following checks start from.
TEST(VudiOptionSets, CnvVariantsDifferOnlyInIsCnv)
{
    struct Family
    {
        VMetaClassBase* base;
        VMetaClassBase* cnv;
    };
    for (const Family& family : {Family{&VudiPhenoOptionsMeta::instance(), &VudiCnvPhenoOptionsMeta::instance()},
                                 Family{&VudiCompOptionsMeta::instance(), &VudiCnvCompOptionsMeta::instance()}}) {
        SCOPED_TRACE(family.cnv->className());
        std::unique_ptr<VOptionsData> base(family.base->create());
        std::unique_ptr<VOptionsData> cnv(family.cnv->create());
        // The loop walks over the plain fields only, so an additional field in the CNV class would
        // go unseen without this check.
        ASSERT_EQ(family.base->fields.size(), family.cnv->fields.size());
        for (const VMetaField& field : family.base->fields) {
            if (field.name == "isCnv")
                continue;
            EXPECT_EQ(cnv->property(field.name), base->property(field.name)) << field.name.constData();
        }
        EXPECT_TRUE(cnv->property("isCnv").toBool());
        EXPECT_FALSE(base->property("isCnv").toBool());
        // Each meta class owns its own meta types; only the CNV one defaults to true.
        EXPECT_NE(family.base->fields[0].type, family.cnv->fields[0].type);

        // A reset must go back to the default of the object's own class. isCnv therefore returns
        // to true here and to false for the plain object below, each starting from the opposite
        // value.
        cnv->setProperty("isCnv", false);
        // On a phenotype object setProperty returns false and Qt keeps the value as a dynamic
        // property, so the result cannot be asserted for both pairs. On a computation object 99
        // replaces the default 14 until resetAll.
        cnv->setProperty("maxNonFounders", 99); // a computation field; no property on the other set
        cnv->resetAll();
        EXPECT_TRUE(cnv->property("isCnv").toBool());
        base->setProperty("isCnv", true);
        base->resetAll();
        EXPECT_FALSE(base->property("isCnv").toBool());

        // A clone (and a detach, which creates the same way) stays CNV.
        cnv->setProperty("isCnv", false);
        // isCnv was just set to false, the opposite of the CNV default, so a clone that was
        // created but not filled would show true. The clone keeps the CNV class although the field
        // is false: the class does not depend on the field's value.
        std::unique_ptr<VOptionsData> clone(cnv->clone());
        EXPECT_EQ(clone->metaClass(), family.cnv);
        EXPECT_STREQ(clone->metaObject()->className(), cnv->metaObject()->className());
        EXPECT_FALSE(clone->property("isCnv").toBool());

        // Copying between the base and the CNV class copies isCnv as well.
        base->copyFrom(cnv.get());
        EXPECT_FALSE(base->property("isCnv").toBool());
        // The plain object already held false after its reset, so the copy of true that follows is
        // the one that visibly changes it.
        cnv->setProperty("isCnv", true);
        base->copyFrom(cnv.get());
        EXPECT_TRUE(base->property("isCnv").toBool());
    }
}

TEST(VudiOptionSets, ValidationReportsTheFirstFailingFieldWithItsConstraint)
{
    struct Case
    {
        VMetaClassBase* meta;
        // Assigned in this order before validation. The names must be declared properties of the
        // class that meta creates.
        std::vector<std::pair<const char*, QVariant>> values;
        const char* error; // null: valid
    };
    VMetaClassBase* pheno = &VudiPhenoOptionsMeta::instance();
    VMetaClassBase* comp = &VudiCompOptionsMeta::instance();
    VMetaClassBase* design = &VudiDesignOptionsMeta::instance();
    // Messages begin with the field title, end with a line break and are compared exactly. The int
    // ranges have two spaces after "and", the double range has one, and a double limit of 0.0 is
    // printed as 0. Values on a limit, such as subHaploLength 8 or maxNonFounders 2, must pass,
    // while 9 and 1 must fail. Fields are judged one by one: minPhenosGroup 5 with maxPhenosGroup
    // 2 is valid because no rule relates the two.
    const std::vector<Case> cases = {
        {pheno, {{"numPermutations", 0}},
         "Number of Permutations must be greater than or equal to 1 and  less than or equal to 1000000.\n"},
        {pheno, {{"numPermutations", 1000001}},
         "Number of Permutations must be greater than or equal to 1 and  less than or equal to 1000000.\n"},
        {pheno, {{"numPermutations", 1000000}, {"subHaploLength", 8}, {"haploCutoffFreq", 0.0}}, nullptr},
        {pheno, {{"subHaploLength", 9}},
         "Length of Sub-Haplotypes must be greater than or equal to 0 and  less than or equal to 8.\n"},
        {pheno, {{"subHaploLength", -1}},
         "Length of Sub-Haplotypes must be greater than or equal to 0 and  less than or equal to 8.\n"},
        {pheno, {{"maxMatingTypes", 0}},
         "Maximal Number of Mating Types for Computation must be greater than or equal to 1.\n"},
        {pheno, {{"haploCutoffFreq", -0.001}},
         "Cutoff Frequency For Overall Haplotype Test must be greater than or equal to 0.\n"},
        {pheno, {{"mminPhenos", 0}, {"mmaxMarkers", -4}, {"minPhenosGroup", 5}, {"maxPhenosGroup", 2}}, nullptr},
        {comp, {{"maxNonFounders", 1}}, "Maximum Number of Non-Founders must be greater than or equal to 2.\n"},
        {comp, {{"maxNonFounders", 2}, {"minFamilies", 0}, {"maxGeeIterations", 0}, {"fbatSignificanceLevel", 2.0}},
         nullptr},
        {comp, {{"minFamilies", -1}}, "Min. Number of Informative Families must be greater than or equal to 0.\n"},
        {comp, {{"fbatSignificanceLevel", -0.5}}, "Significance Level must be greater than or equal to 0.\n"},
        {design, {{"significanceLevel", -0.5}}, "Significance Level must be greater than or equal to 0.\n"},
        {design, {{"callRateHetero", 1.5}},
         "Average call rate for heterozygous genotype must be greater than or equal to 0 and less than or equal to 1.\n"},
        {design, {{"callRateHetero", 0.0}, {"callRateRare", 1.0}, {"numCases", 0}}, nullptr},
        {design, {{"numGenotyped", 0}}, "Number of genotyped markers must be greater than or equal to 1.\n"},
        {design, {{"offset", -50.0}, {"caseControlRatio", -1.0}, {"geneticModel", -7}}, nullptr},
        // Two failing fields: the first in field order is reported.
        {design, {{"numGenotyped", 0}, {"significanceLevel", -1.0}},
         "Significance Level must be greater than or equal to 0.\n"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<VOptionsData> object(c.meta->create());
        // Setting a value does not apply the bounds: 1000001 is stored, and only validate rejects
        // it. setProperty returns true for a declared property, so a misspelled name stops the
        // test here instead of becoming a dynamic property.
        for (const auto& value : c.values)
            ASSERT_TRUE(object->setProperty(value.first, value.second)) << value.first;
        QString error;
        // The order of assignment has no influence on the result. In the last case numGenotyped is
        // set first, but it is the 51st field and significanceLevel the 5th, so the message is
        // about significanceLevel alone.
        const bool valid = object->validate(&error);
        SCOPED_TRACE(c.values.front().first);
        EXPECT_EQ(valid, c.error == nullptr);
        // On success the text must stay empty; a null QString compares equal to an empty one.
        EXPECT_EQ(error, c.error ? QString(c.error) : QString());
    }
}

TEST(VudiOptionSets, ResettingOneDesignFieldRestoresOnlyThatField)
{
    VudiDesignOptionsData design;
    // Both fields are moved away from their defaults, an empty list and 300, so that the effect of
    // each reset can be seen separately.
    design.setNumFamiliesVect({3, 4});
    design.setNumCases(17);
    // reset takes the field name. numCases must still hold 17 afterwards, which a reset of the
    // whole object would have turned back into 300.
    design.reset("numFamiliesVect");
    EXPECT_TRUE(design.numFamiliesVect().isEmpty());
    EXPECT_EQ(design.numCases(), 17);
    design.reset("numCases");
    EXPECT_EQ(design.numCases(), 300);
}
