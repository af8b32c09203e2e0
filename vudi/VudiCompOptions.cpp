/*
 * Holds the computation options of an analysis, with a second pair of classes for the CNV kind.
 * The options object carries the current values, while a meta object carries names, texts,
 * defaults and lower limits. Each reset method asks the virtual metaClass() for the meta object of
 * the object's own class and copies the default from there. A derived class therefore changes a
 * default in its meta object and needs no reset methods of its own, but it must reset again once
 * its own constructor runs.
 */
#include "vudi/VudiCompOptions.h"

VudiCompOptionsData::VudiCompOptionsData(QObject* parent) : VOptionsData(parent)
{
    // While this constructor runs, the virtual metaClass() resolves to this class even when the
    // object will be of a derived one, so the defaults taken here are those of
    // VudiCompOptionsMeta.
    resetAll();
}

VMetaClassBase* VudiCompOptionsData::metaClass() const
{
    return &VudiCompOptionsMeta::instance();
}

namespace {

// Defaults come from the meta class of the object's most derived class.
const VudiCompOptionsMeta& definitionOf(const VudiCompOptionsData* object)
{
    // The cast is not checked at run time. Every class derived from VudiCompOptionsData must
    // therefore return a meta object derived from VudiCompOptionsMeta from its metaClass().
    return *static_cast<const VudiCompOptionsMeta*>(object->metaClass());
}

} // namespace

void VudiCompOptionsData::resetIsCnv()
{
    m_isCnv = definitionOf(this).isCnv.defaultValue;
}

void VudiCompOptionsData::resetFbatGee()
{
    m_fbatGee = definitionOf(this).fbatGee.defaultValue;
}

void VudiCompOptionsData::resetFbatPc()
{
    m_fbatPc = definitionOf(this).fbatPc.defaultValue;
}

void VudiCompOptionsData::resetFbatLogrank()
{
    m_fbatLogrank = definitionOf(this).fbatLogrank.defaultValue;
}

void VudiCompOptionsData::resetFbatGeneticModel()
{
    m_fbatGeneticModel = definitionOf(this).fbatGeneticModel.defaultValue;
}

void VudiCompOptionsData::resetNullHypothesis()
{
    // The stored value counts from 0, so the default 0 is the first hypothesis named in the meta
    // text; fbatParameters() adds one and passes it on as 1.
    m_nullHypothesis = definitionOf(this).nullHypothesis.defaultValue;
}

void VudiCompOptionsData::resetScreenPower()
{
    // With the default true, fbatParameters() passes 1 as the screening choice; false gives 2
    // outside CNV mode.
    m_screenPower = definitionOf(this).screenPower.defaultValue;
}

void VudiCompOptionsData::resetScreenParametric()
{
    m_screenParametric = definitionOf(this).screenParametric.defaultValue;
}

void VudiCompOptionsData::resetGfbat()
{
    m_gfbat = definitionOf(this).gfbat.defaultValue;
}

void VudiCompOptionsData::resetMaxNonFounders()
{
    // This limit is also passed on in QC mode, where most other computation options give way to
    // fixed values.
    m_maxNonFounders = definitionOf(this).maxNonFounders.defaultValue;
}

void VudiCompOptionsData::resetEmpiricalDistribution()
{
    m_empiricalDistribution = definitionOf(this).empiricalDistribution.defaultValue;
}

void VudiCompOptionsData::resetMinFamilies()
{
    // The default of 10 takes effect in ordinary runs only, since fbatParameters() passes 0 in CNV
    // and QC mode.
    m_minFamilies = definitionOf(this).minFamilies.defaultValue;
}

void VudiCompOptionsData::resetMaxGeeIterations()
{
    m_maxGeeIterations = definitionOf(this).maxGeeIterations.defaultValue;
}

void VudiCompOptionsData::resetFbatSignificanceLevel()
{
    m_fbatSignificanceLevel = definitionOf(this).fbatSignificanceLevel.defaultValue;
}

void VudiCompOptionsData::resetUseCompactOutput()
{
    m_useCompactOutput = definitionOf(this).useCompactOutput.defaultValue;
}

void VudiCompOptionsData::resetUseSignedPValues()
{
    m_useSignedPValues = definitionOf(this).useSignedPValues.defaultValue;
}

void VudiCompOptionsData::resetOutputNegLog10P()
{
    m_outputNegLog10P = definitionOf(this).outputNegLog10P.defaultValue;
}

void VudiCompOptionsData::resetTransmissionMarkerOut()
{
    m_transmissionMarkerOut = definitionOf(this).transmissionMarkerOut.defaultValue;
}

void VudiCompOptionsData::resetTransmissionProbandOut()
{
    // This is the one output flag of the three that is on by default. The link tests the marker
    // flag before it, and takes all details only when both are off, so this flag has to be cleared
    // to get them.
    m_transmissionProbandOut = definitionOf(this).transmissionProbandOut.defaultValue;
}

void VudiCompOptionsData::resetTransmissionAllOut()
{
    m_transmissionAllOut = definitionOf(this).transmissionAllOut.defaultValue;
}

void VudiCompOptionsData::resetInfoFamList()
{
    m_infoFamList = definitionOf(this).infoFamList.defaultValue;
}

void VudiCompOptionsData::resetDetailedStats()
{
    m_detailedStats = definitionOf(this).detailedStats.defaultValue;
}

// Each field receives its name, its label, a longer text and its default, in that order. The reset
// methods read these defaults, so a default is changed here and nowhere else.
VudiCompOptionsMeta::VudiCompOptionsMeta()
    : isCnv("isCnv", "", "", false)
    , fbatGee("fbatGee", "FBAT - GEE", "Several phenotypes tested together.", true)
    , fbatPc("fbatPc", "FBAT - PC", "Principal components, for longitudinal or repeated measurements.", false)
    , fbatLogrank("fbatLogrank", "FBAT - LOGRANK", "Time-to-onset data.", false)
    , fbatGeneticModel("fbatGeneticModel", "Genetic Model", "Mode of inheritance: additive, dominant, recessive, heterozygous advantage or all.", 0)
    , nullHypothesis("nullHypothesis", "Null Hypothesis", "No linkage and no association, linkage and no association, or the latter with the sandwich estimator.", 0)
    , screenPower("screenPower", "Screening Based on Conditional Power Calculations", "Screen on conditional power.", true)
    , screenParametric("screenParametric", "Screening Based On Non-Parametric Approach", "Screen on the Wald test.", false)
    , gfbat("gfbat", "Adjust FBAT statistic for environmental correlation (GFBATs) (published GFBAT method)", "Adjust the statistic for environmental correlation between the traits of siblings.", false)
    , maxNonFounders("maxNonFounders", "Maximum Number of Non-Founders", "Largest number of non-founders of a pedigree or cluster.", 14)
    , empiricalDistribution("empiricalDistribution", "Empirical Distribution For Phenotypes", "Empirical distribution used for screening when the phenotypes are not continuous.", 0)
    , minFamilies("minFamilies", "Min. Number of Informative Families", "Fewest informative families for which a result is shown; 0 shows every result.", 10)
    , maxGeeIterations("maxGeeIterations", "Maximal Iterations for GEE", "Most iterations of the estimation; 0 uses least-squares residuals.", 1)
    , fbatSignificanceLevel("fbatSignificanceLevel", "Significance Level", "Significance level of the power calculations.", 0.05)
    , useCompactOutput("useCompactOutput", "Use Compact Output Format", "Compact, standard-width output that names the selected phenotypes.", false)
    , useSignedPValues("useSignedPValues", "Display p-values as signed numbers to show the direction of the main effect", "Signed p-values show the direction of the main effect.", false)
    , outputNegLog10P("outputNegLog10P", "Output -log 10 p-values", "", false)
    , transmissionMarkerOut("transmissionMarkerOut", "Output by Marker", "Quality-control output by marker.", false)
    , transmissionProbandOut("transmissionProbandOut", "Output by Proband", "Quality-control output by proband.", true)
    , transmissionAllOut("transmissionAllOut", "Output All Details", "Quality-control output with all details.", false)
    , infoFamList("infoFamList", "Output informative families for each test", "List the informative families of every test.", false)
    , detailedStats("detailedStats", "Output detailed statistics for ech test", "Detailed statistics of every proband.", false)
{
    // The limits include the value itself: 2 non-founders are still accepted, and 0 is a valid
    // entry for the other three, with a meaning of its own for families and iterations.
    maxNonFounders.greaterOrEqual = 2;
    minFamilies.greaterOrEqual = 0;
    maxGeeIterations.greaterOrEqual = 0;
    fbatSignificanceLevel.greaterOrEqual = 0.0;
    // A new option needs a line in this list besides its initializer above and its reset method.
    addField(&isCnv);
    addField(&fbatGee);
    addField(&fbatPc);
    addField(&fbatLogrank);
    addField(&fbatGeneticModel);
    addField(&nullHypothesis);
    addField(&screenPower);
    addField(&screenParametric);
    addField(&gfbat);
    addField(&maxNonFounders);
    addField(&empiricalDistribution);
    addField(&minFamilies);
    addField(&maxGeeIterations);
    addField(&fbatSignificanceLevel);
    addField(&useCompactOutput);
    addField(&useSignedPValues);
    addField(&outputNegLog10P);
    addField(&transmissionMarkerOut);
    addField(&transmissionProbandOut);
    addField(&transmissionAllOut);
    addField(&infoFamList);
    addField(&detailedStats);
}

const char* VudiCompOptionsMeta::className() const
{
    return "VudiCompOptions";
}

int VudiCompOptionsMeta::classVersion() const
{
    return 1;
}

const char* VudiCompOptionsMeta::description() const
{
    return "VUDI Coputation";
}

VOptionsData* VudiCompOptionsMeta::create() const
{
    // No parent is passed, so whoever calls this has to take charge of the new object.
    return new VudiCompOptionsData;
}

VudiCnvCompOptionsData::VudiCnvCompOptionsData(QObject* parent) : VudiCompOptionsData(parent)
{
    // The base constructor reset every field to the base defaults; now the
    // object is of the CNV class, whose defaults differ in isCnv only.
    resetAll();
}

VMetaClassBase* VudiCnvCompOptionsData::metaClass() const
{
    return &VudiCnvCompOptionsMeta::instance();
}

VudiCnvCompOptionsMeta::VudiCnvCompOptionsMeta()
{
    // The base constructor has already built and registered the field, so only its default is
    // changed, and only in this meta object; the one of the base class keeps false. The reset
    // methods read the default when they are called and so pick up the new value.
    isCnv.defaultValue = true;
}

const char* VudiCnvCompOptionsMeta::className() const
{
    return "VudiCnvCompOptions";
}

const char* VudiCnvCompOptionsMeta::description() const
{
    return "VUDI CNV Comp";
}

VOptionsData* VudiCnvCompOptionsMeta::create() const
{
    // This has to create the CNV class and not the base class, because the class of the object
    // decides which meta object, and so which isCnv default, its reset methods use.
    return new VudiCnvCompOptionsData;
}
