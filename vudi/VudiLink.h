#pragma once

#include <QString>

// The callback interface that the VUDI engine library drives. The engine is
// compiled separately and calls these operations by their position in the
// table of virtual operations, so the declaration order below is a binary
// contract: never reorder, insert or remove an entry. Positions 0 and 1 are
// the two entries of the virtual destructor.
//
// Texts are NUL-terminated 8-bit strings. Texts and arrays handed to the
// engine stay owned by the link and live until the next call that reuses the
// same buffer. An out-parameter points at the engine's variable; booleans in
// parameter blocks go out as the int 0 or 1.
class VudiLink
{
public:
    virtual ~VudiLink() = default;                                  // 0-1

    virtual bool hasData() = 0;                                     // 2
    virtual const char* dataFilePath() = 0;                         // 3

    // Data access.
    virtual bool isCnvAnalysis() = 0;                               // 4
    virtual bool isQcAnalysis() = 0;                                // 5
    virtual int markerCount() = 0;                                  // 6
    virtual int individualCount() = 0;                              // 7
    virtual void fillPedigree(int* blocks) = 0;                     // 8
    virtual const int* markerGenotypes(int marker) = 0;             // 9
    virtual const double* phenotypeValues(int phenotype) = 0;       // 10
    virtual const double* markerValues(int marker) = 0;             // 11
    virtual const char* markerName(int marker) = 0;                 // 12
    virtual const char* individualLabel(int individual) = 0;        // 13
    virtual const char* familyLabel(int familyCode) = 0;            // 14
    virtual const char* alleleName(int allele, int marker) = 0;     // 15
    virtual const char* phenotypeName(int phenotypeFromOne) = 0;    // 16
    virtual int phenotypeCount() = 0;                               // 17

    // Option lists.
    virtual bool beginPhenoSources() = 0;                           // 18
    virtual bool beginPredictorSources() = 0;                       // 19
    virtual bool beginPredictorOrders() = 0;                        // 20
    virtual bool beginInteractionSources() = 0;                     // 21
    virtual void rewindList() = 0;                                  // 22
    virtual bool beginGroupingSource() = 0;                         // 23
    virtual bool beginGroupValues() = 0;                            // 24
    virtual bool beginCensoringSource() = 0;                        // 25
    virtual bool nextListValue(int* value) = 0;                     // 26
    virtual bool nextOffsetValue(bool* missing, double* value) = 0; // 27
    virtual int listLength() = 0;                                   // 28

    // Failure reporting.
    virtual void setErrorText(const char* text) = 0;                // 29
    virtual void setFailed() = 0;                                   // 30

    // Progress. The query hands the engine's question text and answers the
    // caller's choice; the notice hands a text to show. Both texts may be null.
    virtual void setProgressTotal(int total) = 0;                   // 31
    virtual bool reportProgress(int step) = 0;                      // 32
    virtual int progressQuery(const char* question) = 0;            // 33
    virtual void progressNotice(const char* text) = 0;              // 34

    // Result table.
    virtual void beginResultTable(const char* name) = 0;            // 35
    virtual void addStringColumn(const char* name) = 0;             // 36
    virtual void addIntColumn(const char* name) = 0;                // 37
    virtual void addDoubleColumn(const char* name) = 0;             // 38
    virtual void addGroupingColumn(const char* name) = 0;           // 39
    virtual void addPValueColumn(const char* name) = 0;             // 40
    virtual void beginResultRow(const char* label) = 0;             // 41
    virtual void addStringCell(const char* text) = 0;               // 42
    virtual void addIntCell(int value) = 0;                         // 43
    virtual void addDoubleCell(double value) = 0;                   // 44
    virtual void addGroupingCell(double value) = 0;                 // 45
    virtual void addPValueCell(double p) = 0;                       // 46
    virtual void addMissingCell() = 0;                              // 47

    // Analysis parameter blocks.
    virtual void phenotypeModelParameters(                          // 48
        int* minPhenosGroup, int* maxPhenosGroup, int* offsetType, double* offset,
        int* phenotypeTrans, int* predictorTrans, int* interactionTrans,
        int* allPredSubModels, int* allInterSubModels) = 0;
    virtual void haplotypeParameters(                               // 49
        int* haploAnalysis, int* overallHaploTest, double* haploCutoffFreq,
        int* analyzeAllSubHaplos, int* subHaploLength, int* onlyAdjacentSnps,
        int* inferMissingGenotypes, int* removeAmbiguousHaplos, int* maxMatingTypes) = 0;
    virtual void mfbatParameters(                                   // 50
        int* testStatistic, int* minPhenos, int* maxPhenos, int* minMarkers,
        int* maxMarkers, int* simplifiedCovariance, int* rapidPedigree,
        int* numPermutations) = 0;
    virtual void fbatParameters(                                    // 51
        int* testStatistic, int* geneticModel, int* nullHypothesis, int* screening,
        int* gfbat, int* maxNonFounders, int* empiricalDistribution, int* minFamilies,
        int* maxGeeIterations, double* significanceLevel, int* compactOutput,
        int* signedPValues, int* reserved, int* outputCode, int* infoFamList,
        int* detailedStats) = 0;

    // Power and sample-size design queries.
    virtual bool isFamilyDesign() = 0;                              // 52
    virtual bool isBinaryTraitDesign() = 0;                         // 53
    virtual int familyConfigurationCount() = 0;                     // 54
    virtual int conditionRangeCount() = 0;                          // 55
    virtual bool nextFamilyConfiguration(                           // 56
        int* offspring, int* missingParents, int* conditionCode,
        int* additionalPhenotype, int* families) = 0;
    virtual bool nextConditionRange(                                // 57
        double* lower1, double* upper1, double* lower2, double* upper2) = 0;
    virtual void binaryFamilyDesignParameters(                      // 58
        double* significanceLevel, double* offset, int* methodCode, int* basisCode,
        double* penetranceAA, double* penetranceAB, double* penetranceBB,
        double* markerAlleleFreq, double* diseaseAlleleFreq, double* geneticFraction,
        double* alleleFreqIncrement, double* pDiseaseGivenMarker, double* oddsRatio,
        double* allelicOddsRatio, int* geneticModel, double* popPrevalence,
        int* sameLocus) = 0;
    virtual void continuousFamilyDesignParameters(                  // 59
        double* significanceLevel, double* offset, int* methodCode,
        double* markerAlleleFreq, double* diseaseAlleleFreq, double* alleleFreqIncrement,
        double* pDiseaseGivenMarker, double* heritability, int* geneticModel,
        int* sameLocus) = 0;
    virtual void caseControlDesignParameters(                       // 60
        double* significanceLevel, int* methodCode, int* basisCode,
        double* minAlleleFreq, double* alleleFreqIncrement, double* oddsRatioOR1,
        double* allelicOddsRatio, int* geneticModel, double* popPrevalence,
        int* numGenotyped, double* callRateCommon, double* callRateHetero,
        double* callRateRare, double* numCases, double* numControls,
        double* caseControlRatio, double* achievedPower, int* numSimulations) = 0;
    virtual void quantitativeDesignParameters(                      // 61
        double* significanceLevel, int* methodCode, double* minAlleleFreq,
        double* alleleFreqIncrement, double* heritability, double* callRateCommon,
        double* callRateHetero, double* callRateRare, int* geneticModel,
        int* numSimulations, double* achievedPower, double* numProbands) = 0;

    // Report building.
    virtual void addReportLine(const char* text) = 0;               // 62
    virtual void beginReportSection(const char* title) = 0;         // 63
    virtual void addReportValueUInt(const char* name, unsigned int value) = 0; // 64
    virtual void addReportValueDouble(const char* name, double value) = 0;     // 65
    virtual void addReportValueText(const char* name, const char* value) = 0;  // 66
    virtual void addReportColumn(const char* name) = 0;             // 67
    virtual void addReportCellUInt(unsigned int value) = 0;         // 68
    virtual void addReportCellDouble(double value) = 0;             // 69
    virtual void addReportCellText(const char* text) = 0;           // 70

    virtual QString outputDataSetPath() = 0;                        // 71
};

// The engine library's one entry: drives the whole analysis through the link
// and returns when it is over. Called once, on the main thread. A C symbol so
// that an engine built by any C++ compiler for this platform can provide it.
extern "C" void runVUDI(VudiLink* link);
