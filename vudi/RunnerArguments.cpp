#include "vudi/RunnerArguments.h"

#include <QFile>

#include <sys/stat.h>

namespace {

// Whether the output path leads to the very file a run reads, however it is
// spelled: through symbolic or hard links the file system entry is the same.
// A path that names no file is none of the files read, which all exist.
bool isSameFile(const QString& output, const QString& read)
{
    struct stat o, r;
    return stat(QFile::encodeName(output).constData(), &o) == 0 &&
           stat(QFile::encodeName(read).constData(), &r) == 0 && o.st_dev == r.st_dev && o.st_ino == r.st_ino;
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
    if (isSameFile(outDsfFile, inDsfFile))
        return QStringLiteral("The output file %1 is the input file.").arg(outDsfFile);
    if (isSameFile(outDsfFile, optionsXml))
        return QStringLiteral("The output file %1 is the options file.").arg(outDsfFile);
    return QString();
}
