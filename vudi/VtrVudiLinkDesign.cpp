/*
 * Translates the stored design options into the numbers and codes that the engine asks for. Two
 * flags tell the engine the kind of design, and one call per kind then fills its parameters from
 * the same option set. Family configurations and condition ranges are parallel lists read row by
 * row; each has its own position, which starts at -1, moves on with every call and has no rewind.
 * The integer codes are local to each call: the same number can mean different things in two of
 * them, so the helpers are not interchangeable.
 */
#include "vudi/VtrVudiLink.h"

#include <QtGlobal>

namespace {

// Entry p of one list of a parallel group; a list shorter than the group's
// counting list reads as 0 instead of out of range.
template <typename T>
T entry(const QVector<T>& list, int p)
{
    // Only the upper end is checked. The callers pass a position that advance has raised from -1
    // at least once, so p is 0 or more.
    return p < list.size() ? list.at(p) : T(0);
}

// The flags are tried in order: numeric integration gives 1 even when approximation is set too,
// approximation alone gives 2, and neither gives 3.
int familyMethodCode(const VudiDesignOptionsData* d)
{
    return d->methodNumericIntegration() ? 1 : d->methodApproximation() ? 2 : 3;
}

// The first flag set decides, in the order allele frequency, penetrance, odds ratio; 4 means that
// none of them is set. The case-control call uses a different numbering and does not come here.
int basisCode(const VudiDesignOptionsData* d)
{
    if (d->basisAlleleFreq())
        return 1;
    if (d->basisPenetrance())
        return 2;
    return d->basisOddsRatio() ? 3 : 4;
}

// Models 1 to 3 keep their number and any other value becomes 0.
int geneticModelFormA(int model)
{
    return model == 1 || model == 2 || model == 3 ? model : 0;
}

// Stored 2 stays 2 and stored 3 becomes 1; everything else, stored 1 included, becomes 0.
int geneticModelFormB(int model)
{
    return model == 2 ? 2 : model == 3 ? 1 : 0;
}

// The reverse numbering of form B: stored 2 becomes 1 and stored 3 becomes 2, with 0 for the rest.
int geneticModelFormC(int model)
{
    return model == 2 ? 1 : model == 3 ? 2 : 0;
}

// The row positions never go back; they stop one past the end of any list an
// int can count.
int advance(int* position)
{
    // Incrementing past INT_MAX would be undefined. Stopping there keeps the position at or beyond
    // every list size, so a finished list stays finished.
    if (*position < INT_MAX)
        ++*position;
    return *position;
}

} // namespace

bool VtrVudiLink::isFamilyDesign()
{
    // Together with isBinaryTraitDesign this separates the kinds: powerBinary alone answers true
    // to both, powerContinuous alone only to this one, powerCaseControl alone only to the other,
    // and with none of the three both are false.
    const VudiDesignOptionsData* d = m_designOptions.constData();
    return d->powerBinary() || d->powerContinuous();
}

bool VtrVudiLink::isBinaryTraitDesign()
{
    const VudiDesignOptionsData* d = m_designOptions.constData();
    return d->powerBinary() || d->powerCaseControl();
}

int VtrVudiLink::familyConfigurationCount()
{
    // This list alone sets the number of rows; the other lists of the group are read against it.
    return m_designOptions.detach()->numFamiliesVect().size();
}

int VtrVudiLink::conditionRangeCount()
{
    return m_designOptions.detach()->condLower1().size();
}

bool VtrVudiLink::nextFamilyConfiguration(int* offspring, int* missingParents, int* conditionCode,
                                          int* additionalPhenotype, int* families)
{
    const VudiDesignOptionsData* d = m_designOptions.detach();
    const int p = advance(&m_familyConfigPosition);
    // Past the end the outputs are left untouched, so the caller must test the result before using
    // them.
    if (p >= d->numFamiliesVect().size())
        return false;
    // The value is kept unclamped for the test below. A stored 0 or less sets additionalPhenotype
    // to 1 whatever its own list says; a stored 3 goes out as 2 missing parents, and then the list
    // decides.
    const int storedMissingParents = entry(d->numMissingParentsVect(), p);
    *offspring = qBound(0, entry(d->numOffspringVect(), p), 4);
    *missingParents = qBound(0, storedMissingParents, 2);
    *additionalPhenotype =
        storedMissingParents <= 0 || entry(d->phenotypeAdditionalVect(), p) != 0 ? 1 : 0;
    // For binary traits two conditions are packed into one code, the second counting in threes: 2
    // and 1 give 2 + 3 * 1 = 5. The second is added only with an additional phenotype and at least
    // two offspring, judged by the clamped outputs; with one offspring the same row gives 2. Other
    // designs pass the single stored condition on.
    if (d->powerBinary()) {
        int code = entry(d->conditionProband1Vect(), p);
        if (*additionalPhenotype == 1 && *offspring >= 2)
            code += 3 * entry(d->conditionProband2Vect(), p);
        *conditionCode = code;
    } else {
        *conditionCode = entry(d->selectedConditionVect(), p);
    }
    *families = d->numFamiliesVect().at(p);
    return true;
}

bool VtrVudiLink::nextConditionRange(double* lower1, double* upper1, double* lower2,
                                     double* upper2)
{
    const VudiDesignOptionsData* d = m_designOptions.detach();
    const int p = advance(&m_conditionPosition);
    // condLower1 sets the number of rows. A shorter bound list reads as 0 for the rows it lacks,
    // so such a row gets an upper bound of 0, not an open end.
    if (p >= d->condLower1().size())
        return false;
    *lower1 = d->condLower1().at(p);
    *upper1 = entry(d->condUpper1(), p);
    *lower2 = entry(d->condLower2(), p);
    *upper2 = entry(d->condUpper2(), p);
    return true;
}

void VtrVudiLink::binaryFamilyDesignParameters(
    double* significanceLevel, double* offset, int* methodCode, int* basis, double* penetranceAA,
    double* penetranceAB, double* penetranceBB, double* markerAlleleFreq, double* diseaseAlleleFreq,
    double* geneticFraction, double* alleleFreqIncrement, double* pDiseaseGivenMarker,
    double* oddsRatio, double* allelicOddsRatio, int* geneticModel, double* popPrevalence,
    int* sameLocus)
{
    // Uses the family method codes 1 to 3, the basis codes 1 to 4 and model form A, so a stored
    // model 3 goes out as 3.
    const VudiDesignOptionsData* d = m_designOptions.constData();
    *significanceLevel = d->significanceLevel();
    *offset = d->offset();
    *methodCode = familyMethodCode(d);
    *basis = basisCode(d);
    *penetranceAA = d->penetranceAA();
    *penetranceAB = d->penetranceAB();
    *penetranceBB = d->penetranceBB();
    *markerAlleleFreq = d->markerAlleleFreq();
    *diseaseAlleleFreq = d->diseaseAlleleFreq();
    *geneticFraction = d->geneticFraction();
    *alleleFreqIncrement = d->alleleFreqIncrement();
    *pDiseaseGivenMarker = d->pDiseaseGivenMarker();
    *oddsRatio = d->oddsRatio();
    *allelicOddsRatio = d->allelicOddsRatio();
    *geneticModel = geneticModelFormA(d->geneticModel());
    *popPrevalence = d->popPrevalence();
    *sameLocus = d->sameLocus() ? 1 : 0;
}

void VtrVudiLink::continuousFamilyDesignParameters(double* significanceLevel, double* offset,
                                                   int* methodCode, double* markerAlleleFreq,
                                                   double* diseaseAlleleFreq,
                                                   double* alleleFreqIncrement,
                                                   double* pDiseaseGivenMarker,
                                                   double* heritability, int* geneticModel,
                                                   int* sameLocus)
{
    // Shares the method codes with the binary family design but not the model numbering: form B
    // sends a stored model 3 out as 1. There is no basis code here.
    const VudiDesignOptionsData* d = m_designOptions.constData();
    *significanceLevel = d->significanceLevel();
    *offset = d->offset();
    *methodCode = familyMethodCode(d);
    *markerAlleleFreq = d->markerAlleleFreq();
    *diseaseAlleleFreq = d->diseaseAlleleFreq();
    *alleleFreqIncrement = d->alleleFreqIncrement();
    *pDiseaseGivenMarker = d->pDiseaseGivenMarker();
    *heritability = d->heritability();
    *geneticModel = geneticModelFormB(d->geneticModel());
    *sameLocus = d->sameLocus() ? 1 : 0;
}

void VtrVudiLink::caseControlDesignParameters(
    double* significanceLevel, int* methodCode, int* basis, double* minAlleleFreq,
    double* alleleFreqIncrement, double* oddsRatioOR1, double* allelicOddsRatio, int* geneticModel,
    double* popPrevalence, int* numGenotyped, double* callRateCommon, double* callRateHetero,
    double* callRateRare, double* numCases, double* numControls, double* caseControlRatio,
    double* achievedPower, int* numSimulations)
{
    // Method and basis have their own codes here: 5 for power and 6 otherwise, 1 for odds ratio
    // and 2 otherwise. The case and control counts go out as double because the interface takes
    // them so.
    const VudiDesignOptionsData* d = m_designOptions.constData();
    *significanceLevel = d->significanceLevel();
    *methodCode = d->methodPower() ? 5 : 6;
    *basis = d->basisOddsRatio() ? 1 : 2;
    *minAlleleFreq = d->minAlleleFreq();
    *alleleFreqIncrement = d->alleleFreqIncrement();
    *oddsRatioOR1 = d->oddsRatioOR1();
    *allelicOddsRatio = d->allelicOddsRatio();
    *geneticModel = geneticModelFormA(d->geneticModel());
    *popPrevalence = d->popPrevalence();
    *numGenotyped = d->numGenotyped();
    *callRateCommon = d->callRateCommon();
    *callRateHetero = d->callRateHetero();
    *callRateRare = d->callRateRare();
    *numCases = double(d->numCases());
    *numControls = double(d->numControls());
    *caseControlRatio = d->caseControlRatio();
    *achievedPower = d->achievedPower();
    *numSimulations = d->numSimulations();
}

void VtrVudiLink::quantitativeDesignParameters(double* significanceLevel, int* methodCode,
                                               double* minAlleleFreq, double* alleleFreqIncrement,
                                               double* heritability, double* callRateCommon,
                                               double* callRateHetero, double* callRateRare,
                                               int* geneticModel, int* numSimulations,
                                               double* achievedPower, double* numProbands)
{
    // Here 4 means power and 5 means anything else, whereas 5 means power in the case-control
    // call. The model goes through form C, so a stored 3 goes out as 2.
    const VudiDesignOptionsData* d = m_designOptions.constData();
    *significanceLevel = d->significanceLevel();
    *methodCode = d->methodPower() ? 4 : 5;
    *minAlleleFreq = d->minAlleleFreq();
    *alleleFreqIncrement = d->alleleFreqIncrement();
    *heritability = d->heritability();
    *callRateCommon = d->callRateCommon();
    *callRateHetero = d->callRateHetero();
    *callRateRare = d->callRateRare();
    *geneticModel = geneticModelFormC(d->geneticModel());
    *numSimulations = d->numSimulations();
    *achievedPower = d->achievedPower();
    *numProbands = double(d->numProbands());
}
