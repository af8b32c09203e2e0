// vudirunner: one VUDI analysis per process. Reads the options document and
// the input data set, hands the engine a console link over three views, and
// writes the engine's result table into a new data set file.
#include "vudi/AnalysisRun.h"
#include "vudi/RunnerArguments.h"
#include "vudi/StandardStreams.h"
#include "vudi/VudiLink.h"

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
    StandardStreams::toOutput("Usage: " + name + " numPhenos, startIdx, endIdx, optionsXml, inDsfFile, outDsfFile\n");
    StandardStreams::toOutput("Called with: " + arguments.join(QLatin1Char(' ')).toLocal8Bit() + '\n');
}

// One line on standard error, in the local 8-bit encoding.
void printErrorLine(const QString& text)
{
    StandardStreams::toError(oneLine(text).toLocal8Bit() + '\n');
}

} // namespace

int main(int argc, char** argv)
{
    StandardStreams::claimClosed();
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
    // At once: the caller sees the run started even while an input is slow to read.
    StandardStreams::toOutput("Launched with " + QByteArray::number(args.phenotypeEnd()) + ' ' +
                              QByteArray::number(args.startIdx) + ' ' + QByteArray::number(args.endIdx) + ' ' +
                              givenPaths[0] + ' ' + givenPaths[1] + ' ' + givenPaths[2] + '\n');
    const QString errorLine = runAnalysis(args, givenPaths, runVUDI);
    if (!errorLine.isEmpty())
        printErrorLine(errorLine);
    return 0;
}
