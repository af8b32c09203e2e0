#include "vudi/RunnerArguments.h"

#include "core/datasets/DsfFileReader.h"
#include "core/datasets/FileIdentity.h"

#include <QFileInfo>

using FileIdentity::sameFile;

namespace {

// The side files of the input under the name given and under the name with
// its links resolved, the one SQLite derives its journal's name from.
QStringList inputSideFiles(const QString& input)
{
    QStringList sides = DsfFileReader::sideFilePaths(input);
    const QString canonical = QFileInfo(input).canonicalFilePath();
    if (!canonical.isEmpty())
        sides += DsfFileReader::sideFilePaths(canonical);
    return sides;
}

} // namespace

bool RunnerArguments::parse(const QStringList& arguments)
{
    if (arguments.size() != 7)
        return false;
    bool phenosOk = false, startOk = false, endOk = false;
    numPhenos = arguments[1].toInt(&phenosOk, 10);
    startIdx = arguments[2].toInt(&startOk, 10);
    endIdx = arguments[3].toInt(&endOk, 10);
    optionsXml = arguments[4];
    inDsfFile = arguments[5];
    outDsfFile = arguments[6];
    return phenosOk && startOk && endOk;
}

QString RunnerArguments::checkAgainst(int columnCount) const
{
    if (columnCount < 4)
        return QStringLiteral("The input data set has %1 columns; its first four columns must be "
                              "family, individual, father and mother.")
            .arg(columnCount);
    if (phenotypeEnd() > columnCount)
        return QStringLiteral("The %1 phenotype columns from column 4 do not fit the input data set "
                              "of %2 columns.")
            .arg(numPhenos)
            .arg(columnCount);
    if (startIdx < 0 || endIdx > columnCount)
        return QStringLiteral("The marker columns %1 to %2 are outside the input data set of %3 "
                              "columns.")
            .arg(startIdx)
            .arg(endIdx - 1)
            .arg(columnCount);
    return QString();
}

QString RunnerArguments::checkPaths() const
{
    for (const QString& read : {optionsXml, inDsfFile})
        if (FileIdentity::existsAsNonRegularFile(read))
            return QStringLiteral("%1 is not a regular file.").arg(read);
    // A missing file is reported when it is read.
    const bool haveOptions = QFileInfo::exists(optionsXml);
    const bool haveInput = QFileInfo::exists(inDsfFile);
    if (haveInput && sameFile(outDsfFile, inDsfFile))
        return QStringLiteral("The output file %1 is the input file.").arg(outDsfFile);
    if (haveOptions && sameFile(outDsfFile, optionsXml))
        return QStringLiteral("The output file %1 is the options file.").arg(outDsfFile);
    // Writing there would leave SQLite a hot journal (or a stale WAL) that
    // spoils the input, or replace the input's header side file; SQLite may
    // take an options file there for a journal and delete it.
    const QStringList inputSides = haveInput ? inputSideFiles(inDsfFile) : QStringList();
    for (const QString& side : inputSides) {
        if (sameFile(outDsfFile, side))
            return QStringLiteral("The output file %1 is a side file of the input file %2.")
                .arg(outDsfFile, inDsfFile);
        if (haveOptions && sameFile(optionsXml, side))
            return QStringLiteral("The options file %1 is a side file of the input file %2.")
                .arg(optionsXml, inDsfFile);
    }
    // The output's side files are removed by its writer or taken for a
    // journal by the next program that opens it.
    for (const QString& side : DsfFileReader::sideFilePaths(outDsfFile)) {
        if (haveInput && sameFile(side, inDsfFile))
            return QStringLiteral("The input file %1 is a side file of the output file %2.")
                .arg(inDsfFile, outDsfFile);
        if (haveOptions && sameFile(side, optionsXml))
            return QStringLiteral("The options file %1 is a side file of the output file %2.")
                .arg(optionsXml, outDsfFile);
    }
    return QString();
}
