/*
 * Supplies the defaults, limits and registration of the study-design options. The meta constructor
 * is the single source of default values: it builds each field with its name, label and default,
 * sets the limits and then adds the fields to the definition. A data object resets itself on
 * construction, and every reset method copies one default through metaClass(). The one meta object
 * is built on the first call of instance(), which the static object at the end of the file makes
 * before main, so the definition is registered without any explicit setup call.
 */
#include "vudi/VudiDesignOptions.h"

VudiDesignOptionsData::VudiDesignOptionsData(QObject* parent) : VOptionsData(parent)
{
    // Runs in the constructor body, after the members exist. In a derived object metaClass() still
    // answers with this class at that point, so other defaults need a second reset in the derived
    // constructor.
    resetAll();
}

// Returns the shared static object, which callers must not delete.
VMetaClassBase* VudiDesignOptionsData::metaClass() const
{
    return &VudiDesignOptionsMeta::instance();
}

namespace {

// Defaults come from the meta class of the object's most derived class.
const VudiDesignOptionsMeta& definitionOf(const VudiDesignOptionsData* object)
{
    // Nothing verifies this downcast at run time. A derived data class whose metaClass() returned
    // an unrelated definition would make each reset read from the wrong type.
    return *static_cast<const VudiDesignOptionsMeta*>(object->metaClass());
}

} // namespace

// The four power flags start with only powerBinary true. Each reset touches its own flag alone: if
// powerContinuous was chosen and powerBinary cleared, resetPowerContinuous() leaves all four
// false. Reset the whole group to return to the initial choice.
void VudiDesignOptionsData::resetPowerBinary()
{
    m_powerBinary = definitionOf(this).powerBinary.defaultValue;
}

void VudiDesignOptionsData::resetPowerContinuous()
{
    m_powerContinuous = definitionOf(this).powerContinuous.defaultValue;
}

void VudiDesignOptionsData::resetPowerCaseControl()
{
    m_powerCaseControl = definitionOf(this).powerCaseControl.defaultValue;
}

void VudiDesignOptionsData::resetPowerQuantitative()
{
    m_powerQuantitative = definitionOf(this).powerQuantitative.defaultValue;
}

void VudiDesignOptionsData::resetSignificanceLevel()
{
    m_significanceLevel = definitionOf(this).significanceLevel.defaultValue;
}

// Returns to -2.0, the only negative default among these options.
void VudiDesignOptionsData::resetOffset()
{
    m_offset = definitionOf(this).offset.defaultValue;
}

// Among the method flags this is the one whose default is true; the other four reset to false.
// Resetting it does not clear another method that was set, so two can be true afterwards.
void VudiDesignOptionsData::resetMethodNumericIntegration()
{
    m_methodNumericIntegration = definitionOf(this).methodNumericIntegration.defaultValue;
}

void VudiDesignOptionsData::resetMethodApproximation()
{
    m_methodApproximation = definitionOf(this).methodApproximation.defaultValue;
}

void VudiDesignOptionsData::resetMethodSimulation()
{
    m_methodSimulation = definitionOf(this).methodSimulation.defaultValue;
}

void VudiDesignOptionsData::resetMethodSampleSize()
{
    m_methodSampleSize = definitionOf(this).methodSampleSize.defaultValue;
}

void VudiDesignOptionsData::resetMethodPower()
{
    m_methodPower = definitionOf(this).methodPower.defaultValue;
}

// The list definitions get no explicit default in the meta constructor, so this copies whatever
// their meta type starts with. The same holds for the following vectors and for the condLower and
// condUpper bounds.
void VudiDesignOptionsData::resetNumFamiliesVect()
{
    m_numFamiliesVect = definitionOf(this).numFamiliesVect.defaultValue;
}

void VudiDesignOptionsData::resetNumMissingParentsVect()
{
    m_numMissingParentsVect = definitionOf(this).numMissingParentsVect.defaultValue;
}

void VudiDesignOptionsData::resetConditionProband1Vect()
{
    m_conditionProband1Vect = definitionOf(this).conditionProband1Vect.defaultValue;
}

void VudiDesignOptionsData::resetConditionProband2Vect()
{
    m_conditionProband2Vect = definitionOf(this).conditionProband2Vect.defaultValue;
}

void VudiDesignOptionsData::resetPhenotypeAdditionalVect()
{
    m_phenotypeAdditionalVect = definitionOf(this).phenotypeAdditionalVect.defaultValue;
}

void VudiDesignOptionsData::resetNumOffspringVect()
{
    m_numOffspringVect = definitionOf(this).numOffspringVect.defaultValue;
}

void VudiDesignOptionsData::resetSelectedConditionVect()
{
    m_selectedConditionVect = definitionOf(this).selectedConditionVect.defaultValue;
}

// Lower and upper bounds are reset one by one. Resetting only one side can leave a pair that no
// longer belongs together, so reset condLower1 with condUpper1 and condLower2 with condUpper2.
void VudiDesignOptionsData::resetCondLower1()
{
    m_condLower1 = definitionOf(this).condLower1.defaultValue;
}

void VudiDesignOptionsData::resetCondLower2()
{
    m_condLower2 = definitionOf(this).condLower2.defaultValue;
}

void VudiDesignOptionsData::resetCondUpper1()
{
    m_condUpper1 = definitionOf(this).condUpper1.defaultValue;
}

void VudiDesignOptionsData::resetCondUpper2()
{
    m_condUpper2 = definitionOf(this).condUpper2.defaultValue;
}

// The basis flags follow the pattern of the power flags: this one defaults to true and the other
// four to false, and no reset looks at its neighbours.
void VudiDesignOptionsData::resetBasisAlleleFreq()
{
    m_basisAlleleFreq = definitionOf(this).basisAlleleFreq.defaultValue;
}

void VudiDesignOptionsData::resetBasisPenetrance()
{
    m_basisPenetrance = definitionOf(this).basisPenetrance.defaultValue;
}

void VudiDesignOptionsData::resetBasisOddsRatio()
{
    m_basisOddsRatio = definitionOf(this).basisOddsRatio.defaultValue;
}

void VudiDesignOptionsData::resetBasisAllelicOddsRatio()
{
    m_basisAllelicOddsRatio = definitionOf(this).basisAllelicOddsRatio.defaultValue;
}

void VudiDesignOptionsData::resetBasisHeritability()
{
    m_basisHeritability = definitionOf(this).basisHeritability.defaultValue;
}

// The three penetrances have separate defaults, 0.8 for AA, 0.5 for AB and 0.3 for BB. Resetting
// one beside two edited values gives a mixed set.
void VudiDesignOptionsData::resetPenetranceAA()
{
    m_penetranceAA = definitionOf(this).penetranceAA.defaultValue;
}

void VudiDesignOptionsData::resetPenetranceAB()
{
    m_penetranceAB = definitionOf(this).penetranceAB.defaultValue;
}

void VudiDesignOptionsData::resetPenetranceBB()
{
    m_penetranceBB = definitionOf(this).penetranceBB.defaultValue;
}

void VudiDesignOptionsData::resetMarkerAlleleFreq()
{
    m_markerAlleleFreq = definitionOf(this).markerAlleleFreq.defaultValue;
}

void VudiDesignOptionsData::resetDiseaseAlleleFreq()
{
    m_diseaseAlleleFreq = definitionOf(this).diseaseAlleleFreq.defaultValue;
}

void VudiDesignOptionsData::resetMinAlleleFreq()
{
    m_minAlleleFreq = definitionOf(this).minAlleleFreq.defaultValue;
}

void VudiDesignOptionsData::resetGeneticFraction()
{
    m_geneticFraction = definitionOf(this).geneticFraction.defaultValue;
}

void VudiDesignOptionsData::resetAlleleFreqIncrement()
{
    m_alleleFreqIncrement = definitionOf(this).alleleFreqIncrement.defaultValue;
}

void VudiDesignOptionsData::resetPDiseaseGivenMarker()
{
    m_pDiseaseGivenMarker = definitionOf(this).pDiseaseGivenMarker.defaultValue;
}

void VudiDesignOptionsData::resetOddsRatioOR1()
{
    m_oddsRatioOR1 = definitionOf(this).oddsRatioOR1.defaultValue;
}

void VudiDesignOptionsData::resetOddsRatio()
{
    m_oddsRatio = definitionOf(this).oddsRatio.defaultValue;
}

// Goes back to 0.0, unlike the other two odds ratios, which return to 1.248 and 2.333.
void VudiDesignOptionsData::resetAllelicOddsRatio()
{
    m_allelicOddsRatio = definitionOf(this).allelicOddsRatio.defaultValue;
}

void VudiDesignOptionsData::resetHeritability()
{
    m_heritability = definitionOf(this).heritability.defaultValue;
}

void VudiDesignOptionsData::resetGeneticModel()
{
    m_geneticModel = definitionOf(this).geneticModel.defaultValue;
}

void VudiDesignOptionsData::resetPopPrevalence()
{
    m_popPrevalence = definitionOf(this).popPrevalence.defaultValue;
}

void VudiDesignOptionsData::resetSameLocus()
{
    m_sameLocus = definitionOf(this).sameLocus.defaultValue;
}

void VudiDesignOptionsData::resetNumSimulations()
{
    m_numSimulations = definitionOf(this).numSimulations.defaultValue;
}

void VudiDesignOptionsData::resetAchievedPower()
{
    m_achievedPower = definitionOf(this).achievedPower.defaultValue;
}

// The counts and the ratio are stored separately and never recomputed from each other. The
// defaults agree, 300 cases to 300 controls giving 1.0, but with 600 cases set, resetting
// numControls and caseControlRatio leaves 600, 300 and 1.0.
void VudiDesignOptionsData::resetNumCases()
{
    m_numCases = definitionOf(this).numCases.defaultValue;
}

void VudiDesignOptionsData::resetNumControls()
{
    m_numControls = definitionOf(this).numControls.defaultValue;
}

void VudiDesignOptionsData::resetCaseControlRatio()
{
    m_caseControlRatio = definitionOf(this).caseControlRatio.defaultValue;
}

void VudiDesignOptionsData::resetNumProbands()
{
    m_numProbands = definitionOf(this).numProbands.defaultValue;
}

void VudiDesignOptionsData::resetUseGWAandQC()
{
    m_useGWAandQC = definitionOf(this).useGWAandQC.defaultValue;
}

void VudiDesignOptionsData::resetNumGenotyped()
{
    m_numGenotyped = definitionOf(this).numGenotyped.defaultValue;
}

// The three call rates reset to 1.0, which is also their upper limit.
void VudiDesignOptionsData::resetCallRateCommon()
{
    m_callRateCommon = definitionOf(this).callRateCommon.defaultValue;
}

void VudiDesignOptionsData::resetCallRateHetero()
{
    m_callRateHetero = definitionOf(this).callRateHetero.defaultValue;
}

void VudiDesignOptionsData::resetCallRateRare()
{
    m_callRateRare = definitionOf(this).callRateRare.defaultValue;
}

// Members are built in the order the header declares them, whatever the order of this list; no
// initialiser here reads another field, so the two orders need not match. The last argument is the
// default that the reset method of the same name copies, so its type has to suit the stored
// member.
VudiDesignOptionsMeta::VudiDesignOptionsMeta()
    : powerBinary("powerBinary", "", "", true)
    , powerContinuous("powerContinuous", "", "", false)
    , powerCaseControl("powerCaseControl", "", "", false)
    , powerQuantitative("powerQuantitative", "", "", false)
    , significanceLevel("significanceLevel", "Significance Level", "", 0.01)
    , offset("offset", "offset", "", -2.0)
    , methodNumericIntegration("methodNumericIntegration", "", "", true)
    , methodApproximation("methodApproximation", "", "", false)
    , methodSimulation("methodSimulation", "", "", false)
    , methodSampleSize("methodSampleSize", "", "", false)
    , methodPower("methodPower", "", "", false)
    , numFamiliesVect("numFamiliesVect", "", "")
    , numMissingParentsVect("numMissingParentsVect", "", "")
    , conditionProband1Vect("conditionProband1Vect", "", "")
    , conditionProband2Vect("conditionProband2Vect", "", "")
    , phenotypeAdditionalVect("phenotypeAdditionalVect", "", "")
    , numOffspringVect("numOffspringVect", "", "")
    , selectedConditionVect("selectedConditionVect", "", "")
    , condLower1("condLower1", "", "")
    , condLower2("condLower2", "", "")
    , condUpper1("condUpper1", "", "")
    , condUpper2("condUpper2", "", "")
    , basisAlleleFreq("basisAlleleFreq", "", "", true)
    , basisPenetrance("basisPenetrance", "", "", false)
    , basisOddsRatio("basisOddsRatio", "", "", false)
    , basisAllelicOddsRatio("basisAllelicOddsRatio", "", "", false)
    , basisHeritability("basisHeritability", "", "", false)
    , penetranceAA("penetranceAA", "AA", "", 0.8)
    , penetranceAB("penetranceAB", "AB", "", 0.5)
    , penetranceBB("penetranceBB", "BB", "", 0.3)
    , markerAlleleFreq("markerAlleleFreq", "Allele Frequency (Marker Gene)", "", 0.0001)
    , diseaseAlleleFreq("diseaseAlleleFreq", "Allele Frequency (Disease Gene)", "", 0.2)
    , minAlleleFreq("minAlleleFreq", "Min allele frequency of the disease allele", "", 0.1)
    , geneticFraction("geneticFraction", "Genetic Attributable Fraction", "", 0.1)
    , alleleFreqIncrement("alleleFreqIncrement", "Allele Frequency Increment", "", 0.1)
    , pDiseaseGivenMarker("pDiseaseGivenMarker", "P(Disease allele A| Marker allele A)", "", 1.0)
    , oddsRatioOR1("oddsRatioOR1", "Odds Ratio OR1 (AB versus BB)", "", 1.248)
    , oddsRatio("oddsRatio", "Odds Ratio", "", 2.333)
    , allelicOddsRatio("allelicOddsRatio", "Allelic Odds Ratio", "", 0.0)
    , heritability("heritability", "Heritability", "", 0.1)
    , geneticModel("geneticModel", "", "", 0)
    , popPrevalence("popPrevalence", "Population Prevalence", "", 0.3)
    , sameLocus("sameLocus", "", "", false)
    , numSimulations("numSimulations", "Number of simulations", "", 1000)
    , achievedPower("achievedPower", "Achieved power for sample size calculations", "", 0.8)
    , numCases("numCases", "Number of cases", "", 300)
    , numControls("numControls", "Number of controls", "", 300)
    , caseControlRatio("caseControlRatio", "Ratio: cases vs. controls", "", 1.0)
    , numProbands("numProbands", "Number of probands", "", 2000)
    , useGWAandQC("useGWAandQC", "", "", false)
    , numGenotyped("numGenotyped", "Number of genotyped markers", "", 1)
    , callRateCommon("callRateCommon", "Average call rate for common homozygous genotype", "", 1.0)
    , callRateHetero("callRateHetero", "Average call rate for heterozygous genotype", "", 1.0)
    , callRateRare("callRateRare", "Average call rate for rare homozygous genotype", "", 1.0)
{
    // Limits are set after the fields are built and before they are added, so each field is
    // complete when addField() receives it. The offset gets no lower limit here, since a limit of
    // 0 would rule out its own default of -2.0.
    significanceLevel.greaterOrEqual = 0;
    penetranceAA.greaterOrEqual = 0;
    penetranceAB.greaterOrEqual = 0;
    penetranceBB.greaterOrEqual = 0;
    markerAlleleFreq.greaterOrEqual = 0;
    diseaseAlleleFreq.greaterOrEqual = 0;
    minAlleleFreq.greaterOrEqual = 0;
    geneticFraction.greaterOrEqual = 0;
    alleleFreqIncrement.greaterOrEqual = 0;
    pDiseaseGivenMarker.greaterOrEqual = 0;
    // The label names a conditional probability, hence a limit at both ends. The default of 1.0
    // lies on the upper one, so the comparison has to include it.
    pDiseaseGivenMarker.lessOrEqual = 1;
    oddsRatioOR1.greaterOrEqual = 0;
    oddsRatio.greaterOrEqual = 0;
    // The default of 0.0 equals this limit; a strict comparison would reject an untouched option.
    allelicOddsRatio.greaterOrEqual = 0;
    heritability.greaterOrEqual = 0;
    popPrevalence.greaterOrEqual = 0;
    // At least one simulation is required, while the case, control and proband counts below may be
    // 0.
    numSimulations.greaterOrEqual = 1;
    achievedPower.greaterOrEqual = 0;
    numCases.greaterOrEqual = 0;
    numControls.greaterOrEqual = 0;
    numProbands.greaterOrEqual = 0;
    // The minimum is also the default: one genotyped marker.
    numGenotyped.greaterOrEqual = 1;
    callRateCommon.greaterOrEqual = 0;
    // Call rates are fractions from 0 to 1, so 95 percent is entered as 0.95; a value of 95 lies
    // outside the limit.
    callRateCommon.lessOrEqual = 1;
    callRateHetero.greaterOrEqual = 0;
    callRateHetero.lessOrEqual = 1;
    callRateRare.greaterOrEqual = 0;
    callRateRare.lessOrEqual = 1;
    // Adds the fields in the order of the initialiser list, which makes a gap easy to spot. A
    // field left out here would still serve its reset method, but the definition would not have
    // been told of it.
    addField(&powerBinary);
    addField(&powerContinuous);
    addField(&powerCaseControl);
    addField(&powerQuantitative);
    addField(&significanceLevel);
    addField(&offset);
    addField(&methodNumericIntegration);
    addField(&methodApproximation);
    addField(&methodSimulation);
    addField(&methodSampleSize);
    addField(&methodPower);
    addField(&numFamiliesVect);
    addField(&numMissingParentsVect);
    addField(&conditionProband1Vect);
    addField(&conditionProband2Vect);
    addField(&phenotypeAdditionalVect);
    addField(&numOffspringVect);
    addField(&selectedConditionVect);
    addField(&condLower1);
    addField(&condLower2);
    addField(&condUpper1);
    addField(&condUpper2);
    addField(&basisAlleleFreq);
    addField(&basisPenetrance);
    addField(&basisOddsRatio);
    addField(&basisAllelicOddsRatio);
    addField(&basisHeritability);
    addField(&penetranceAA);
    addField(&penetranceAB);
    addField(&penetranceBB);
    addField(&markerAlleleFreq);
    addField(&diseaseAlleleFreq);
    addField(&minAlleleFreq);
    addField(&geneticFraction);
    addField(&alleleFreqIncrement);
    addField(&pDiseaseGivenMarker);
    addField(&oddsRatioOR1);
    addField(&oddsRatio);
    addField(&allelicOddsRatio);
    addField(&heritability);
    addField(&geneticModel);
    addField(&popPrevalence);
    addField(&sameLocus);
    addField(&numSimulations);
    addField(&achievedPower);
    addField(&numCases);
    addField(&numControls);
    addField(&caseControlRatio);
    addField(&numProbands);
    addField(&useGWAandQC);
    addField(&numGenotyped);
    addField(&callRateCommon);
    addField(&callRateHetero);
    // A new option goes into the initialiser list, the limits if it has a range, and this
    // sequence.
    addField(&callRateRare);
}

// Names the options value class, without the Data or Meta ending of the two classes behind it.
const char* VudiDesignOptionsMeta::className() const
{
    return "VudiDesignOptions";
}

int VudiDesignOptionsMeta::classVersion() const
{
    return 1;
}

const char* VudiDesignOptionsMeta::description() const
{
    return "VUDI Design";
}

// Hands out an object that already holds the defaults, since its constructor resets it. It has no
// parent, so ownership passes to the caller. A derived definition has to override this to produce
// its own data class.
VOptionsData* VudiDesignOptionsMeta::create() const
{
    return new VudiDesignOptionsData;
}

VudiDesignOptionsMeta& VudiDesignOptionsMeta::instance()
{
    // Built on the first call and kept until the program ends, so code in other files can call
    // instance() during its own static initialisation without depending on file order. Since
    // C++11, concurrent first calls still build it only once.
    static VudiDesignOptionsMeta meta;
    return meta;
}

namespace {

// Builds and registers the design definition during static initialisation,
// before main.
const struct BuildDesignDefinition
{
    // The call to instance() completes the meta constructor first, so the registry receives a
    // definition with its fields and limits in place. The object exists only for this side effect;
    // removing it as unused would drop the registration.
    BuildDesignDefinition() { VMetaClassRegistry::instance().registerClass(&VudiDesignOptionsMeta::instance()); }
} buildDesignDefinition;

} // namespace
