/*
 * Translates the option sets held by the link into plain int and double values that the caller
 * receives through pointers, with yes/no options turned into 0 or 1. Each method writes all of its
 * outputs on every path and tests no pointer, so every argument must point to valid storage. The
 * current mode comes before the stored options: QC mode replaces most values with fixed ones, and
 * CNV mode overrides the haplotype settings and some of the test settings. No method here assigns
 * a member, so none depends on another having run first.
 */
#include "vudi/VtrVudiLink.h"

void VtrVudiLink::phenotypeModelParameters(int* minPhenosGroup, int* maxPhenosGroup, int* offsetType,
                                           double* offset, int* phenotypeTrans, int* predictorTrans,
                                           int* interactionTrans, int* allPredSubModels,
                                           int* allInterSubModels)
{
    // The stored phenotype options are not read at all in QC mode. Groups are held to exactly one
    // phenotype, so stored sizes of 2 and 5 still go out as 1 and 1.
    if (qcMode()) {
        *minPhenosGroup = 1;
        *maxPhenosGroup = 1;
        *offsetType = 0;
        *offset = 0.0;
        *phenotypeTrans = 0;
        *predictorTrans = 0;
        *interactionTrans = 0;
        *allPredSubModels = 0;
        *allInterSubModels = 0;
        return;
    }
    const VudiPhenoOptionsData* pheno = m_phenoOptions.constData();
    *minPhenosGroup = pheno->minPhenosGroup();
    *maxPhenosGroup = pheno->maxPhenosGroup();
    *offsetType = pheno->phenoOffsetType();
    *offset = pheno->phenoOffset();
    *phenotypeTrans = pheno->phenotypeTrans();
    *predictorTrans = pheno->predictorTrans();
    *interactionTrans = pheno->interactionTrans();
    *allPredSubModels = pheno->allPredSubModels() ? 1 : 0;
    *allInterSubModels = pheno->allInterSubModels() ? 1 : 0;
}

void VtrVudiLink::haplotypeParameters(int* haploAnalysis, int* overallHaploTest,
                                      double* haploCutoffFreq, int* analyzeAllSubHaplos,
                                      int* subHaploLength, int* onlyAdjacentSnps,
                                      int* inferMissingGenotypes, int* removeAmbiguousHaplos,
                                      int* maxMatingTypes)
{
    const VudiPhenoOptionsData* pheno = m_phenoOptions.constData();
    // Any one of the three conditions is enough to replace all stored haplotype options by the
    // same fixed set. With rapid analysis on and a stored subHaploLength() of 3, the caller still
    // gets 1.
    if (pheno->rapidAnalysis() || cnvMode() || qcMode()) {
        *haploAnalysis = 1;
        *overallHaploTest = 0;
        *haploCutoffFreq = 0.0;
        *analyzeAllSubHaplos = 1;
        *subHaploLength = 1;
        *onlyAdjacentSnps = 1;
        *inferMissingGenotypes = 0;
        *removeAmbiguousHaplos = 0;
        *maxMatingTypes = 100;
        return;
    }
    *haploAnalysis = pheno->haploAnalysis() ? 1 : 0;
    *overallHaploTest = pheno->overallHaploTest() ? 1 : 0;
    *haploCutoffFreq = pheno->haploCutoffFreq();
    *analyzeAllSubHaplos = pheno->analyzeAllSubHaplos() ? 1 : 0;
    *subHaploLength = pheno->subHaploLength();
    *onlyAdjacentSnps = pheno->onlyAdjacentSnps() ? 1 : 0;
    *inferMissingGenotypes = pheno->inferMissingGenotypes() ? 1 : 0;
    *removeAmbiguousHaplos = pheno->removeAmbiguousHaplos() ? 1 : 0;
    *maxMatingTypes = pheno->maxMatingTypes();
}

void VtrVudiLink::mfbatParameters(int* testStatistic, int* minPhenos, int* maxPhenos,
                                  int* minMarkers, int* maxMarkers, int* simplifiedCovariance,
                                  int* rapidPedigree, int* numPermutations)
{
    const VudiPhenoOptionsData* pheno = m_phenoOptions.constData();
    // When this flag is false, the statistic and the four limits go out as 0 instead of their
    // stored values. The permutation count does not depend on performMfbat(): with permutation
    // testing on and 1000 permutations stored it stays 1000, and only QC mode forces it to 0.
    const bool mfbat = pheno->performMfbat() && !qcMode();
    *testStatistic = mfbat ? m_testStatistic : 0;
    *minPhenos = mfbat ? pheno->mminPhenos() : 0;
    *maxPhenos = mfbat ? pheno->mmaxPhenos() : 0;
    *minMarkers = mfbat ? pheno->mminMarkers() : 0;
    *maxMarkers = mfbat ? pheno->mmaxMarkers() : 0;
    *simplifiedCovariance = mfbat && pheno->mfbatcov() ? 1 : 0;
    *rapidPedigree = pheno->rapidPedigree() ? 1 : 0;
    *numPermutations = pheno->permutationTesting() && !qcMode() ? pheno->numPermutations() : 0;
}

void VtrVudiLink::fbatParameters(int* testStatistic, int* geneticModel, int* nullHypothesis,
                                 int* screening, int* gfbat, int* maxNonFounders,
                                 int* empiricalDistribution, int* minFamilies,
                                 int* maxGeeIterations, double* significanceLevel,
                                 int* compactOutput, int* signedPValues, int* reserved,
                                 int* outputCode, int* infoFamList, int* detailedStats)
{
    const VudiCompOptionsData* comp = m_compOptions.constData();
    // Only the non-founder limit and the output flags are still read from the options in QC mode.
    // Marker output is tested first and wins over proband output: both flags on give 1, proband
    // alone gives 2, neither gives 3.
    if (qcMode()) {
        *testStatistic = 1;
        *geneticModel = 0;
        *nullHypothesis = 1;
        *screening = 2;
        *gfbat = 0;
        *maxNonFounders = comp->maxNonFounders();
        *empiricalDistribution = 0;
        *minFamilies = 0;
        *maxGeeIterations = 1;
        *significanceLevel = 0.05;
        *compactOutput = 0;
        *signedPValues = 0;
        *reserved = 0;
        *outputCode = comp->transmissionMarkerOut() ? 1 : comp->transmissionProbandOut() ? 2 : 3;
        *infoFamList = 0;
        *detailedStats = 0;
        return;
    }
    // The stored null hypothesis counts from 0 but is passed on counting from 1, so 0 becomes 1.
    // CNV mode forces screening to 1 whatever screenPower() says, and a stored family minimum of
    // 10 goes out as 0.
    const bool cnv = cnvMode();
    *testStatistic = m_testStatistic;
    *geneticModel = comp->fbatGeneticModel();
    *nullHypothesis = comp->nullHypothesis() + 1;
    *screening = cnv || comp->screenPower() ? 1 : 2;
    *gfbat = comp->gfbat() ? 1 : 0;
    *maxNonFounders = comp->maxNonFounders();
    *empiricalDistribution = cnv ? 0 : comp->empiricalDistribution();
    *minFamilies = cnv ? 0 : comp->minFamilies();
    *maxGeeIterations = comp->maxGeeIterations();
    *significanceLevel = comp->fbatSignificanceLevel();
    *compactOutput = comp->useCompactOutput() ? 1 : 0;
    *signedPValues = comp->useSignedPValues() ? 1 : 0;
    *reserved = 0;
    *outputCode = 3;
    *infoFamList = comp->infoFamList() ? 1 : 0;
    *detailedStats = comp->detailedStats() ? 1 : 0;
}
