#pragma once

#include "vudi/VudiCompOptions.h"
#include "vudi/VudiDataOptions.h"
#include "vudi/VudiDesignOptions.h"
#include "vudi/VudiLink.h"
#include "vudi/VudiPhenoOptions.h"

#include "core/framework/ReportDocument.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <memory>

class DataView;
class ResultFile;
class VudiDataAccess;

// The link that the engine drives: answers data, option and design queries
// from its views and option sets, and collects the result table, the report
// and the error text. The data file path, progress and output path are left
// to subclasses. Operations that build on other operations call them through
// the table of virtual operations, so a subclass's replacement is reached.
class VtrVudiLink : public VudiLink
{
public:
    // A link that only answers the design queries: no data, default data,
    // phenotype and computation options of its own, the given design shared.
    explicit VtrVudiLink(const VudiDesignOptions& design);
    // The console link's base: the base view is kept by reference and must
    // outlive the link; the other two are copied; the option sets are shared
    // with the caller; the design set is the link's own, with its defaults.
    VtrVudiLink(const DataView& baseView, const DataView& phenoView, const DataView& markerView,
                const VudiDataOptions& dataOptions, const VudiPhenoOptions& phenoOptions,
                const VudiCompOptions& compOptions);
    // Option-driven: the phenotype view holds the base-view columns that the
    // data options' five source lists name, in order of first mention (the
    // link's own copy of the lists then holds positions in it); the marker
    // view holds the marker columns of the base view. Composes the
    // analysis-parameters text.
    VtrVudiLink(const DataView* baseView, const VudiDataOptions& dataOptions,
                const VudiPhenoOptions& phenoOptions, const VudiCompOptions& compOptions);
    // Phenotype range: the phenotype view holds columns 4 to phenotypeEnd - 1
    // of the view, no marker view. Composes the analysis-parameters text.
    VtrVudiLink(const DataView& view, int phenotypeEnd, const VudiDataOptions& dataOptions,
                const VudiPhenoOptions& phenoOptions, const VudiCompOptions& compOptions);
    ~VtrVudiLink() override;

    struct OutputDescription
    {
        QString path;
        QString dataSetName;
        QString parametersText;
    };
    // One description per written output file, in order.
    QList<OutputDescription> outputDescriptions();
    QString parametersText() const { return m_parametersText; }

    bool hasData() override;

    bool isCnvAnalysis() override;
    bool isQcAnalysis() override;
    int markerCount() override;
    int individualCount() override;
    void fillPedigree(int* blocks) override;
    const int* markerGenotypes(int marker) override;
    const double* phenotypeValues(int phenotype) override;
    const double* markerValues(int marker) override;
    const char* markerName(int marker) override;
    const char* individualLabel(int individual) override;
    const char* familyLabel(int familyCode) override;
    const char* alleleName(int allele, int marker) override;
    const char* phenotypeName(int phenotypeFromOne) override;
    int phenotypeCount() override;

    bool beginPhenoSources() override;
    bool beginPredictorSources() override;
    bool beginPredictorOrders() override;
    bool beginInteractionSources() override;
    void rewindList() override;
    bool beginGroupingSource() override;
    bool beginGroupValues() override;
    bool beginCensoringSource() override;
    bool nextListValue(int* value) override;
    bool nextOffsetValue(bool* missing, double* value) override;
    int listLength() override;
    void setErrorText(const char* text) override;
    void setFailed() override;

    void beginResultTable(const char* name) override;
    void addStringColumn(const char* name) override;
    void addIntColumn(const char* name) override;
    void addDoubleColumn(const char* name) override;
    void addGroupingColumn(const char* name) override;
    void addPValueColumn(const char* name) override;
    void beginResultRow(const char* label) override;
    void addStringCell(const char* text) override;
    void addIntCell(int value) override;
    void addDoubleCell(double value) override;
    void addGroupingCell(double value) override;
    void addPValueCell(double p) override;
    void addMissingCell() override;

    void phenotypeModelParameters(int* minPhenosGroup, int* maxPhenosGroup, int* offsetType,
                                  double* offset, int* phenotypeTrans, int* predictorTrans,
                                  int* interactionTrans, int* allPredSubModels,
                                  int* allInterSubModels) override;
    void haplotypeParameters(int* haploAnalysis, int* overallHaploTest, double* haploCutoffFreq,
                             int* analyzeAllSubHaplos, int* subHaploLength, int* onlyAdjacentSnps,
                             int* inferMissingGenotypes, int* removeAmbiguousHaplos,
                             int* maxMatingTypes) override;
    void mfbatParameters(int* testStatistic, int* minPhenos, int* maxPhenos, int* minMarkers,
                         int* maxMarkers, int* simplifiedCovariance, int* rapidPedigree,
                         int* numPermutations) override;
    void fbatParameters(int* testStatistic, int* geneticModel, int* nullHypothesis, int* screening,
                        int* gfbat, int* maxNonFounders, int* empiricalDistribution,
                        int* minFamilies, int* maxGeeIterations, double* significanceLevel,
                        int* compactOutput, int* signedPValues, int* reserved, int* outputCode,
                        int* infoFamList, int* detailedStats) override;

    bool isFamilyDesign() override;
    bool isBinaryTraitDesign() override;
    int familyConfigurationCount() override;
    int conditionRangeCount() override;
    bool nextFamilyConfiguration(int* offspring, int* missingParents, int* conditionCode,
                                 int* additionalPhenotype, int* families) override;
    bool nextConditionRange(double* lower1, double* upper1, double* lower2,
                            double* upper2) override;
    void binaryFamilyDesignParameters(double* significanceLevel, double* offset, int* methodCode,
                                      int* basisCode, double* penetranceAA, double* penetranceAB,
                                      double* penetranceBB, double* markerAlleleFreq,
                                      double* diseaseAlleleFreq, double* geneticFraction,
                                      double* alleleFreqIncrement, double* pDiseaseGivenMarker,
                                      double* oddsRatio, double* allelicOddsRatio,
                                      int* geneticModel, double* popPrevalence,
                                      int* sameLocus) override;
    void continuousFamilyDesignParameters(double* significanceLevel, double* offset,
                                          int* methodCode, double* markerAlleleFreq,
                                          double* diseaseAlleleFreq, double* alleleFreqIncrement,
                                          double* pDiseaseGivenMarker, double* heritability,
                                          int* geneticModel, int* sameLocus) override;
    void caseControlDesignParameters(double* significanceLevel, int* methodCode, int* basisCode,
                                     double* minAlleleFreq, double* alleleFreqIncrement,
                                     double* oddsRatioOR1, double* allelicOddsRatio,
                                     int* geneticModel, double* popPrevalence, int* numGenotyped,
                                     double* callRateCommon, double* callRateHetero,
                                     double* callRateRare, double* numCases, double* numControls,
                                     double* caseControlRatio, double* achievedPower,
                                     int* numSimulations) override;
    void quantitativeDesignParameters(double* significanceLevel, int* methodCode,
                                      double* minAlleleFreq, double* alleleFreqIncrement,
                                      double* heritability, double* callRateCommon,
                                      double* callRateHetero, double* callRateRare,
                                      int* geneticModel, int* numSimulations,
                                      double* achievedPower, double* numProbands) override;

    void addReportLine(const char* text) override;
    void beginReportSection(const char* title) override;
    void addReportValueUInt(const char* name, unsigned int value) override;
    void addReportValueDouble(const char* name, double value) override;
    void addReportValueText(const char* name, const char* value) override;
    void addReportColumn(const char* name) override;
    void addReportCellUInt(unsigned int value) override;
    void addReportCellDouble(double value) override;
    void addReportCellText(const char* text) override;

    // Moves a report row that holds a cell per header text to the buffered rows.
    void closeReportRow();
    // Hands the buffered report items over, then the document's items.
    QVariantList reportItems();

    // Name of the data set that the result writer gives the output file.
    QString resultDataSetName();
    // Writes the collected table into a new DSF file at outputDataSetPath();
    // nothing without a row or a column. Called once the engine returned.
    // When no file is written the error text says so (after the engine's own
    // text, if any); a file already at the path is left as it was. A result
    // file reserved before the engine ran is written and moved to its
    // output path (the same file, spelled so that no change of the working
    // folder moves it); otherwise one is made here.
    void writeResults(ResultFile* reserved = nullptr);
    QStringList writtenPaths() const;

    bool ok() const { return m_ok; }
    QString errorText() const { return m_errorText; }
    int testStatistic() const { return m_testStatistic; }

protected:
    struct ColumnSpec
    {
        int type; // 1 int, 2 double, 3 text
        int index; // into the list of its type
        QByteArray name;
    };
    enum ColumnType { IntColumn = 1, DoubleColumn = 2, TextColumn = 3 };

    // The common state of every constructor; data may be null (no data).
    VtrVudiLink(std::unique_ptr<VudiDataAccess> data, bool hasData, const VudiDataOptions& dataOptions,
                const VudiPhenoOptions& phenoOptions, const VudiCompOptions& compOptions,
                const VudiDesignOptions& designOptions);

    bool qcMode() const;
    bool cnvMode() const;
    int expectedRowCount();
    bool rowOpen() const;
    void declareColumn(int type, const QByteArray& name);
    // The column that a value of this type goes to after missing cells for
    // the columns of other types before it; -1 when none is left in the row.
    int advanceToColumnOf(int type);
    // Pads every column with missing cells up to one entry per row label.
    void padColumnsToRowCount();
    // Why the engine's table gives no file; empty when it can be written.
    QString emptyTableReason() const;
    // Whether every entry of a source list is a column of the phenotype view.
    bool sourcesValid(const QVector<int>& sources, const char* field);
    bool startList(const QVector<int>& list, bool addOne);
    // Appends the description of the analysis's variables and options.
    void analysisParametersText();

    bool m_hasData = false;
    QStringList m_writtenPaths;
    std::unique_ptr<VudiDataAccess> m_data;
    bool m_groupingIsCategorical = false;
    QVector<QByteArray> m_groupingLabels;
    VudiDataOptions m_dataOptions;
    VudiPhenoOptions m_phenoOptions;
    VudiCompOptions m_compOptions;
    VudiDesignOptions m_designOptions;
    int m_familyConfigPosition = -1;
    int m_conditionPosition = -1;
    const QVector<int>* m_listValues = nullptr;
    int m_listPosition = 0;
    bool m_listAddOne = false;
    int m_testStatistic = 3;
    QByteArray m_tableName;
    int m_currentCell = -1;
    QVector<ColumnSpec> m_columns;
    QVector<QByteArray> m_rowLabels;
    QVector<QVector<QByteArray>> m_textColumns;
    QVector<QVector<int>> m_intColumns;
    QVector<QVector<double>> m_doubleColumns;
    ReportDocument m_report;
    QList<QPair<QString, QVariant>> m_reportPairs;
    QStringList m_reportHeader;
    QVariantList m_reportRow;
    QList<QVariantList> m_reportRows;
    QString m_parametersText;
    bool m_ok = true;
    QString m_errorText;

private:
    void addReportCell(const QVariant& cell);
};
