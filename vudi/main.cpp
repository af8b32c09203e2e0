// vudirunner: one VUDI analysis per process. Reads the options document and
// the input data set, hands the engine a console link over three views, and
// writes the engine's result table into a new data set file.
#include "vudi/ConsoleVudiLink.h"
#include "vudi/RunnerArguments.h"
#include "vudi/VudiCompOptions.h"
#include "vudi/VudiDataOptions.h"
#include "vudi/VudiLink.h"
#include "vudi/VudiPhenoOptions.h"

#include "core/datasets/ColumnCache.h"
#include "core/datasets/DataView.h"
#include "core/datasets/DsfDataSet.h"
#include "core/datasets/DsfFileReader.h"
#include "core/framework/VOptionsDocument.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>

#include <clocale>
#include <cstdio>
#include <memory>

namespace {

void printUsage(const QStringList& arguments)
{
    const QByteArray name = QFileInfo(QCoreApplication::applicationFilePath()).fileName().toLocal8Bit();
    std::printf("Usage: %s numPhenos, startIdx, endIdx, optionsXml, inDsfFile, outDsfFile\n",
                name.constData());
    std::printf("Called with: %s\n", arguments.join(QLatin1Char(' ')).toLocal8Bit().constData());
    std::fflush(stdout);
}

bool breaksTheLine(QChar c)
{
    const ushort u = c.unicode();
    return (u < 0x20 && u != '\t') || u == 0x7F || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// One line, also for texts made for a dialog (a file error puts its reason on
// a line of its own) and for the engine's texts, whatever they hold.
void printErrorLine(const QString& text)
{
    QString line = text;
    for (QChar& c : line)
        if (breaksTheLine(c))
            c = QLatin1Char(' ');
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

QVector<int> columnRange(qint64 first, qint64 end)
{
    QVector<int> columns;
    for (qint64 c = first; c < end; ++c)
        columns.append(int(c));
    return columns;
}

// Everything after the arguments were accepted; failures end it with one
// line on standard error.
void runAnalysis(const RunnerArguments& args, const QList<QByteArray>& givenPaths)
{
    QString pathError = args.checkEncoding(givenPaths);
    if (pathError.isEmpty())
        pathError = args.checkPaths();
    if (!pathError.isEmpty()) {
        printErrorLine(pathError);
        return;
    }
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
        if (!document.read(args.optionsXml, &error)) {
            printErrorLine(error);
            return;
        }
    }

    ColumnCache::setBudget(5242880);
    DsfFileReader::setHeaderCacheWriting(false);
    QString error;
    std::unique_ptr<DsfDataSet> dataSet(openDsfDataSet(QStringLiteral("Data"), args.inDsfFile, &error));
    if (!dataSet) {
        printErrorLine(error);
        closeAllDsfFiles();
        return;
    }
    dataSet->open(); // already validated when it was opened
    {
        DataView baseView;
        baseView.setDataSet(dataSet.get());
        const QString rangeError = args.checkAgainst(baseView.columnCount());
        if (!rangeError.isEmpty()) {
            printErrorLine(rangeError);
        } else {
            DataView phenoView = baseView;
            phenoView.selectColumns(columnRange(4, args.phenotypeEnd()));
            DataView markerView = baseView;
            markerView.selectColumns(columnRange(args.startIdx, args.endIdx));
            ConsoleVudiLink link(baseView, phenoView, markerView, dataOptions, phenoOptions,
                                 compOptions, args.outDsfFile);
            runVUDI(&link);
            // A column found damaged while the engine read it spoils the
            // results: they are not written, and the damage is the one line.
            const QString damage = dataSet->damageText();
            if (!damage.isEmpty()) {
                printErrorLine(damage);
            } else {
                link.writeResults();
                if (!link.errorText().isEmpty())
                    printErrorLine(link.errorText());
            }
        }
        // The link and the views end here, before the data set files go.
    }
    dataSet->close();
    dataSet.reset();
    closeAllDsfFiles();
}

} // namespace

int main(int argc, char** argv)
{
    QLocale::setDefault(QLocale::c());
    QCoreApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");

    const QStringList arguments = QCoreApplication::arguments();
    RunnerArguments args;
    if (!args.parse(arguments)) {
        printUsage(arguments);
        return -1;
    }
    // The paths as given: a name the local encoding cannot carry is refused
    // in its own bytes.
    QList<QByteArray> givenPaths;
    if (argc == 7)
        givenPaths = {QByteArray(argv[4]), QByteArray(argv[5]), QByteArray(argv[6])};
    else
        givenPaths = {args.optionsXml.toLocal8Bit(), args.inDsfFile.toLocal8Bit(), args.outDsfFile.toLocal8Bit()};
    std::printf("Launched with %lld %d %d %s %s %s\n", static_cast<long long>(args.phenotypeEnd()),
                args.startIdx, args.endIdx, givenPaths[0].constData(), givenPaths[1].constData(),
                givenPaths[2].constData());
    std::fflush(stdout); // at once: the caller sees the run started even while an input is slow to read
    runAnalysis(args, givenPaths);
    std::fflush(stdout);
    return 0;
}
