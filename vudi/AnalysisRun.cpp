#include "vudi/AnalysisRun.h"

#include "vudi/ConsoleVudiLink.h"
#include "vudi/ResultFile.h"
#include "vudi/RunnerArguments.h"
#include "vudi/VudiCompOptions.h"
#include "vudi/VudiDataOptions.h"
#include "vudi/VudiPhenoOptions.h"

#include "core/datasets/ColumnCache.h"
#include "core/datasets/DataView.h"
#include "core/datasets/DsfDataSet.h"
#include "core/datasets/DsfFileReader.h"
#include "core/framework/VOptionsDocument.h"

#include <memory>

namespace {

bool breaksTheLine(QChar c)
{
    const ushort u = c.unicode();
    return (u < 0x20 && u != '\t') || u == 0x7F || u == 0x85 || u == 0x2028 || u == 0x2029;
}

QVector<int> columnRange(qint64 first, qint64 end)
{
    QVector<int> columns;
    for (qint64 c = first; c < end; ++c)
        columns.append(int(c));
    return columns;
}

// The analysis over an opened data set into the reserved result file; the
// error line or empty. The output is named to the engine as it was given.
QString analyse(const RunnerArguments& args, DsfDataSet* dataSet, const VudiDataOptions& dataOptions,
                const VudiPhenoOptions& phenoOptions, const VudiCompOptions& compOptions, VudiEngine engine,
                ResultFile* resultFile)
{
    DataView baseView;
    baseView.setDataSet(dataSet);
    const QString rangeError = args.checkAgainst(baseView.columnCount());
    if (!rangeError.isEmpty())
        return rangeError;
    DataView phenoView = baseView;
    phenoView.selectColumns(columnRange(4, args.phenotypeEnd()));
    DataView markerView = baseView;
    markerView.selectColumns(columnRange(args.startIdx, args.endIdx));
    ConsoleVudiLink link(baseView, phenoView, markerView, dataOptions, phenoOptions, compOptions,
                         args.outDsfFile);
    {
        EngineCall call(&link, dataSet, resultFile, args.outDsfFile);
        call.run(engine);
    }
    // A column found damaged while the engine read it spoils the results:
    // they are not written, and the damage is the one line.
    const QString damage = dataSet->damageText();
    if (!damage.isEmpty())
        return damage;
    link.writeResults(resultFile);
    return link.errorText(); // the link and the views end here, before the data set files go
}

} // namespace

QString oneLine(QString text)
{
    for (QChar& c : text)
        if (breaksTheLine(c))
            c = QLatin1Char(' ');
    return text;
}

QString runAnalysis(const RunnerArguments& args, const QList<QByteArray>& givenPaths, VudiEngine engine)
{
    QString pathError = args.checkEncoding(givenPaths);
    if (pathError.isEmpty())
        pathError = args.checkPaths();
    if (!pathError.isEmpty())
        return pathError;
    // An engine may change the working folder: from here every file is
    // opened by a path that does not depend on it.
    const RunnerArguments opened = args.withAbsolutePaths();
    ResultFile resultFile;
    QString reason;
    if (!resultFile.reserve(opened.outDsfFile, &reason))
        return QStringLiteral("The output folder %1 cannot be written: %2.").arg(args.outputFolder(), reason);
    VudiPhenoOptions phenoOptions(new VudiPhenoOptionsData);
    VudiCompOptions compOptions(new VudiCompOptionsData);
    VudiDataOptions dataOptions(new VudiDataOptionsData);
    {
        VOptionsDocument document;
        // Detached first, so that the document fills the handles' own objects.
        document.registerOptions(QStringLiteral("VudiPhenoOptions"), phenoOptions.detach());
        document.registerOptions(QStringLiteral("VudiCompOptions"), compOptions.detach());
        document.registerOptions(QStringLiteral("VudiDataOptions"), dataOptions.detach());
        QString error;
        if (!document.read(opened.optionsXml, &error))
            return error;
    }

    ColumnCache::setBudget(5242880);
    DsfFileReader::setHeaderCacheWriting(false);
    QString error;
    std::unique_ptr<DsfDataSet> dataSet(openDsfDataSet(QStringLiteral("Data"), opened.inDsfFile, &error));
    if (!dataSet) {
        closeAllDsfFiles();
        return error;
    }
    dataSet->open(); // already validated when it was opened
    const QString line = analyse(args, dataSet.get(), dataOptions, phenoOptions, compOptions, engine, &resultFile);
    dataSet->close();
    dataSet.reset();
    closeAllDsfFiles();
    return line;
}
