#pragma once

#include "vudi/ProgressPercent.h"
#include "vudi/VtrVudiLink.h"

#include <QByteArray>
#include <QString>

// The link of the console program: prints the engine's progress as whole
// percentages on standard output, discards the report, and names the output
// file and the engine's data file beside the program.
class ConsoleVudiLink : public VtrVudiLink
{
public:
    ConsoleVudiLink(const DataView& baseView, const DataView& phenoView, const DataView& markerView,
                    const VudiDataOptions& dataOptions, const VudiPhenoOptions& phenoOptions,
                    const VudiCompOptions& compOptions, const QString& outputPath);

    const char* dataFilePath() override;
    void setProgressTotal(int total) override;
    bool reportProgress(int step) override;
    int progressQuery(const char* question) override;
    void progressNotice(const char* text) override;

    void addReportLine(const char* text) override;
    void beginReportSection(const char* title) override;
    void addReportValueUInt(const char* name, unsigned int value) override;
    void addReportValueDouble(const char* name, double value) override;
    void addReportColumn(const char* name) override;
    void addReportCellUInt(unsigned int value) override;
    void addReportCellDouble(double value) override;

    QString outputDataSetPath() override;

private:
    QString m_outputPath;
    ProgressPercent m_progress;
    QByteArray m_dataFilePath;
};
