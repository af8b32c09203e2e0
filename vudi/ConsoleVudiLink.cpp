/*
 * Answers the engine's callbacks for a console run: progress steps pass through the percentage
 * filter to standard output, report calls are dropped, and path requests are served from members.
 * The total has to be set before the first step, or no percentage comes out.
 */
#include "vudi/ConsoleVudiLink.h"

#include "vudi/StandardStreams.h"

#include <QCoreApplication>
#include <QDir>

ConsoleVudiLink::ConsoleVudiLink(const DataView& baseView, const DataView& phenoView,
                                 const DataView& markerView, const VudiDataOptions& dataOptions,
                                 const VudiPhenoOptions& phenoOptions,
                                 const VudiCompOptions& compOptions, const QString& outputPath)
    : VtrVudiLink(baseView, phenoView, markerView, dataOptions, phenoOptions, compOptions)
    , m_outputPath(outputPath)
{
}

const char* ConsoleVudiLink::dataFilePath()
{
    const QString path = QCoreApplication::applicationDirPath() + QStringLiteral("/vudidata.bin");
    // Kept in a member because the returned pointer must outlive this call; a further call
    // replaces the bytes, so an earlier pointer may no longer hold.
    m_dataFilePath = QDir::toNativeSeparators(path).toLocal8Bit();
    return m_dataFilePath.constData();
}

void ConsoleVudiLink::setProgressTotal(int total)
{
    m_progress.setTotal(total);
}

bool ConsoleVudiLink::reportProgress(int step)
{
    int percent = 0;
    if (m_progress.report(step, &percent))
        StandardStreams::toOutput(QByteArray::number(percent) + '\n');
    // The result does not depend on whether a percentage was printed.
    return true;
}

int ConsoleVudiLink::progressQuery(const char*)
{
    return 0;
}

void ConsoleVudiLink::progressNotice(const char*) {}

// The console keeps no report.
void ConsoleVudiLink::addReportLine(const char*) {}
void ConsoleVudiLink::beginReportSection(const char*) {}
void ConsoleVudiLink::addReportValueUInt(const char*, unsigned int) {}
void ConsoleVudiLink::addReportValueDouble(const char*, double) {}
void ConsoleVudiLink::addReportColumn(const char*) {}
void ConsoleVudiLink::addReportCellUInt(unsigned int) {}
void ConsoleVudiLink::addReportCellDouble(double) {}

QString ConsoleVudiLink::outputDataSetPath()
{
    return m_outputPath;
}
