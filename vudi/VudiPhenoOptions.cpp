/*
 * Gives each phenotype option its default, its range and its texts, and lets an options object
 * fall back to them. The meta class constructor states the defaults and bounds once; each reset
 * method asks the object for its meta class and copies the matching default into its member.
 * Because that question goes through the virtual metaClass, the same resets serve the plain and
 * the CNV objects. Each data class calls resetAll in its own constructor, since the virtual call
 * reaches a derived override only after the base constructor has ended.
 */
#include "vudi/VudiPhenoOptions.h"

VudiPhenoOptionsData::VudiPhenoOptionsData(QObject* parent) : VOptionsData(parent)
{
    // Inside this constructor metaClass still resolves to this class, even while a CNV object is
    // being built, so the plain defaults are applied here. They replace the initialisers of the
    // header, for example 0 mating types by 16.
    resetAll();
}

VMetaClassBase* VudiPhenoOptionsData::metaClass() const
{
    return &VudiPhenoOptionsMeta::instance();
}

namespace {

// Defaults come from the meta class of the object's most derived class.
const VudiPhenoOptionsMeta& definitionOf(const VudiPhenoOptionsData* object)
{
    // The unchecked cast holds because both metaClass overrides return a VudiPhenoOptionsMeta or a
    // class derived from it. A further data class must keep to this, or the resets would read
    // defaults from an unrelated object. The pointer is not tested, so metaClass must not return
    // null.
    return *static_cast<const VudiPhenoOptionsMeta*>(object->metaClass());
}

} // namespace

void VudiPhenoOptionsData::resetIsCnv()
{
    // On a finished CNV object metaClass yields the CNV definition and this stores true; on a
    // plain object, or during the base constructor, it stores false.
    m_isCnv = definitionOf(this).isCnv.defaultValue;
}

void VudiPhenoOptionsData::resetMinPhenosGroup()
{
    // Only the lower limit goes back to 1. No reset touches a second field, so the upper limit
    // keeps whatever it held.
    m_minPhenosGroup = definitionOf(this).minPhenosGroup.defaultValue;
}

void VudiPhenoOptionsData::resetMaxPhenosGroup()
{
    m_maxPhenosGroup = definitionOf(this).maxPhenosGroup.defaultValue;
}

void VudiPhenoOptionsData::resetPhenoOffsetType()
{
    m_phenoOffsetType = definitionOf(this).phenoOffsetType.defaultValue;
}

void VudiPhenoOptionsData::resetPhenoOffset()
{
    m_phenoOffset = definitionOf(this).phenoOffset.defaultValue;
}

void VudiPhenoOptionsData::resetPhenotypeTrans()
{
    m_phenotypeTrans = definitionOf(this).phenotypeTrans.defaultValue;
}

void VudiPhenoOptionsData::resetPredictorTrans()
{
    m_predictorTrans = definitionOf(this).predictorTrans.defaultValue;
}

void VudiPhenoOptionsData::resetInteractionTrans()
{
    m_interactionTrans = definitionOf(this).interactionTrans.defaultValue;
}

void VudiPhenoOptionsData::resetAllPredSubModels()
{
    m_allPredSubModels = definitionOf(this).allPredSubModels.defaultValue;
}

void VudiPhenoOptionsData::resetAllInterSubModels()
{
    m_allInterSubModels = definitionOf(this).allInterSubModels.defaultValue;
}

void VudiPhenoOptionsData::resetHaploAnalysis()
{
    m_haploAnalysis = definitionOf(this).haploAnalysis.defaultValue;
}

void VudiPhenoOptionsData::resetOverallHaploTest()
{
    m_overallHaploTest = definitionOf(this).overallHaploTest.defaultValue;
}

void VudiPhenoOptionsData::resetHaploCutoffFreq()
{
    m_haploCutoffFreq = definitionOf(this).haploCutoffFreq.defaultValue;
}

void VudiPhenoOptionsData::resetAnalyzeAllSubHaplos()
{
    m_analyzeAllSubHaplos = definitionOf(this).analyzeAllSubHaplos.defaultValue;
}

void VudiPhenoOptionsData::resetSubHaploLength()
{
    // Restores 1, not the 0 that stands for all lengths.
    m_subHaploLength = definitionOf(this).subHaploLength.defaultValue;
}

void VudiPhenoOptionsData::resetOnlyAdjacentSnps()
{
    m_onlyAdjacentSnps = definitionOf(this).onlyAdjacentSnps.defaultValue;
}

void VudiPhenoOptionsData::resetInferMissingGenotypes()
{
    m_inferMissingGenotypes = definitionOf(this).inferMissingGenotypes.defaultValue;
}

void VudiPhenoOptionsData::resetRemoveAmbiguousHaplos()
{
    m_removeAmbiguousHaplos = definitionOf(this).removeAmbiguousHaplos.defaultValue;
}

void VudiPhenoOptionsData::resetMaxMatingTypes()
{
    m_maxMatingTypes = definitionOf(this).maxMatingTypes.defaultValue;
}

void VudiPhenoOptionsData::resetPerformMfbat()
{
    m_performMfbat = definitionOf(this).performMfbat.defaultValue;
}

void VudiPhenoOptionsData::resetMminPhenos()
{
    // The mmin and mmax fields all default to 1, so after their resets a combination is one
    // phenotype with one marker.
    m_mminPhenos = definitionOf(this).mminPhenos.defaultValue;
}

void VudiPhenoOptionsData::resetMmaxPhenos()
{
    m_mmaxPhenos = definitionOf(this).mmaxPhenos.defaultValue;
}

void VudiPhenoOptionsData::resetMminMarkers()
{
    m_mminMarkers = definitionOf(this).mminMarkers.defaultValue;
}

void VudiPhenoOptionsData::resetMmaxMarkers()
{
    m_mmaxMarkers = definitionOf(this).mmaxMarkers.defaultValue;
}

void VudiPhenoOptionsData::resetMfbatcov()
{
    m_mfbatcov = definitionOf(this).mfbatcov.defaultValue;
}

void VudiPhenoOptionsData::resetRapidPedigree()
{
    // Of the switches in the plain definition this is the only one with the default true, so a
    // reset turns it on.
    m_rapidPedigree = definitionOf(this).rapidPedigree.defaultValue;
}

void VudiPhenoOptionsData::resetRapidAnalysis()
{
    m_rapidAnalysis = definitionOf(this).rapidAnalysis.defaultValue;
}

void VudiPhenoOptionsData::resetPermutationTesting()
{
    m_permutationTesting = definitionOf(this).permutationTesting.defaultValue;
}

void VudiPhenoOptionsData::resetNumPermutations()
{
    m_numPermutations = definitionOf(this).numPermutations.defaultValue;
}

// Each entry gives a name equal to the Q_PROPERTY name, then two texts and the default value. A
// new option needs a property, accessors, a member and a reset in the data class, and here an
// entry and an addField call.
VudiPhenoOptionsMeta::VudiPhenoOptionsMeta()
    : isCnv("isCnv", "", "", false)
    , minPhenosGroup("minPhenosGroup", "Min Number of Phenotypes per Group", "Smallest number of phenotypes tested together in one statistic.", 1)
    , maxPhenosGroup("maxPhenosGroup", "Max Number of Phenotypes per Group", "Largest number of phenotypes tested together in one statistic.", 1)
    , phenoOffsetType("phenoOffsetType", "Offset", "Offset of the phenotypes: none, optimal power, phenotypic residuals, standard phenotypic residuals or the specified offset.", 3)
    , phenoOffset("phenoOffset", "Specify Offset", "The offset used when the specified offset is chosen.", 0.0)
    , phenotypeTrans("phenotypeTrans", "Phenotype Transformations", "Transformation of the phenotypes before testing: none, ranks or z-scores.", 0)
    , predictorTrans("predictorTrans", "Predictor Transformations", "Transformation of the predictors before testing: none, ranks or z-scores.", 0)
    , interactionTrans("interactionTrans", "Interaction Transformations", "Transformation of the interaction variables before testing: none, ranks or z-scores.", 0)
    , allPredSubModels("allPredSubModels", "Compute All Predictor Sub-Models", "Test the predictors in all combinations, each in a separate test.", false)
    , allInterSubModels("allInterSubModels", "", "", false)
    , haploAnalysis("haploAnalysis", "", "", false)
    , overallHaploTest("overallHaploTest", "", "", false)
    , haploCutoffFreq("haploCutoffFreq", "Cutoff Frequency For Overall Haplotype Test", "Smallest haplotype frequency that enters the overall haplotype test.", 0.01)
    , analyzeAllSubHaplos("analyzeAllSubHaplos", "Analyze All Sub-Haplotypes", "Analyse the haplotypes of every subset of the markers.", false)
    , subHaploLength("subHaploLength", "Length of Sub-Haplotypes", "Number of markers of the sub-haplotypes analysed; 0 uses all lengths.", 1)
    , onlyAdjacentSnps("onlyAdjacentSnps", "Only Sub-Haplotypes Defined by Adjacent SNPs", "Only sub-haplotypes whose markers are adjacent.", false)
    , inferMissingGenotypes("inferMissingGenotypes", "Infer Missing Genotypes in Haplotypes", "Keep individuals with missing genotypes in the haplotype analysis.", false)
    , removeAmbiguousHaplos("removeAmbiguousHaplos", "Remove Ambiguous Haplotypes From the Analysis", "Drop families whose haplotypes cannot be inferred unambiguously from the parents.", false)
    , maxMatingTypes("maxMatingTypes", "Maximal Number of Mating Types for Computation", "Largest number of parental haplotype combinations considered.", 16)
    , performMfbat("performMfbat", "Perform MFBAT Test", "Run the multi-marker test over combinations of markers and phenotypes.", false)
    , mminPhenos("mminPhenos", "Min Number of MFBAT Phenotypes", "Fewest phenotypes per combination; between 1 and the number of phenotypes.", 1)
    , mmaxPhenos("mmaxPhenos", "Max Number of MFBAT Phenotypes", "Most phenotypes per combination; between 1 and the number of phenotypes.", 1)
    , mminMarkers("mminMarkers", "Min Number of MFBAT Markers", "Fewest markers per combination; between 1 and the number of markers.", 1)
    , mmaxMarkers("mmaxMarkers", "Max Number of MFBAT Markers", "Most markers per combination; between 1 and the number of markers.", 1)
    , mfbatcov("mfbatcov", "Use Simplified Variance Structure", "Use the simplified, averaged variance structure in the multi-marker test.", false)
    , rapidPedigree("rapidPedigree", "Use Alternative Rapid Pedigree Algorithm", "Split extended pedigrees into clusters of trios that share parents.", true)
    , rapidAnalysis("rapidAnalysis", "Perform Rapid Analysis", "Single-marker haplotype analysis with fixed haplotype parameters.", false)
    , permutationTesting("permutationTesting", "Permutation Testing", "Test haplotype analyses by permutation.", false)
    , numPermutations("numPermutations", "Number of Permutations", "", 100)
{
    // Zero is allowed although the default is 1. Each bound concerns one field alone; none
    // compares the minimum with the maximum.
    minPhenosGroup.greaterOrEqual = 0;
    maxPhenosGroup.greaterOrEqual = 0;
    haploCutoffFreq.greaterOrEqual = 0.0;
    // 0 has to stay inside the range because the description gives it the meaning of all lengths.
    // With the upper bound, the range is 0 to 8.
    subHaploLength.greaterOrEqual = 0;
    subHaploLength.lessOrEqual = 8;
    maxMatingTypes.greaterOrEqual = 1;
    numPermutations.greaterOrEqual = 1;
    numPermutations.lessOrEqual = 1000000;
    // The calls follow the declaration order. Each passes the address of a member of this object,
    // which is a static that lives until exit, so the addresses stay valid. The mmin and mmax
    // fields have no bounds: their texts tie the limits to the number of phenotypes and markers,
    // which is not known here.
    addField(&isCnv);
    addField(&minPhenosGroup);
    addField(&maxPhenosGroup);
    addField(&phenoOffsetType);
    addField(&phenoOffset);
    addField(&phenotypeTrans);
    addField(&predictorTrans);
    addField(&interactionTrans);
    addField(&allPredSubModels);
    addField(&allInterSubModels);
    addField(&haploAnalysis);
    addField(&overallHaploTest);
    addField(&haploCutoffFreq);
    addField(&analyzeAllSubHaplos);
    addField(&subHaploLength);
    addField(&onlyAdjacentSnps);
    addField(&inferMissingGenotypes);
    addField(&removeAmbiguousHaplos);
    addField(&maxMatingTypes);
    addField(&performMfbat);
    addField(&mminPhenos);
    addField(&mmaxPhenos);
    addField(&mminMarkers);
    addField(&mmaxMarkers);
    addField(&mfbatcov);
    addField(&rapidPedigree);
    addField(&rapidAnalysis);
    addField(&permutationTesting);
    addField(&numPermutations);
}

const char* VudiPhenoOptionsMeta::className() const
{
    // The CNV class has to return a different name, because the two are registered by name.
    return "VudiPhenoOptions";
}

int VudiPhenoOptionsMeta::classVersion() const
{
    // The CNV meta class does not override this, so a change here alters the version of both
    // classes.
    return 1;
}

const char* VudiPhenoOptionsMeta::description() const
{
    return "VUDI Pheno";
}

VOptionsData* VudiPhenoOptionsMeta::create() const
{
    // The object gets no parent, so no QObject parent will delete it and the caller has to take it
    // over. Its constructor has already applied the defaults.
    return new VudiPhenoOptionsData;
}

VudiCnvPhenoOptionsData::VudiCnvPhenoOptionsData(QObject* parent) : VudiPhenoOptionsData(parent)
{
    // The base constructor reset every field to the base defaults; now the
    // object is of the CNV class, whose defaults differ in isCnv only.
    resetAll();
}

VMetaClassBase* VudiCnvPhenoOptionsData::metaClass() const
{
    // Without this override the resets would read the plain definition, and resetIsCnv would store
    // false in a CNV object.
    return &VudiCnvPhenoOptionsMeta::instance();
}

VudiCnvPhenoOptionsMeta::VudiCnvPhenoOptionsMeta()
{
    // The base constructor has by now built and added the fields of this separate object. The
    // plain meta object keeps its false, and the resets see the new default because they read the
    // member at each call.
    isCnv.defaultValue = true;
}

const char* VudiCnvPhenoOptionsMeta::className() const
{
    return "VudiCnvPhenoOptions";
}

const char* VudiCnvPhenoOptionsMeta::description() const
{
    return "VUDI CNV Pheno";
}

VOptionsData* VudiCnvPhenoOptionsMeta::create() const
{
    // The inherited version would build a plain object with isCnv false.
    return new VudiCnvPhenoOptionsData;
}
