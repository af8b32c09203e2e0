#include "vudi/RunnerArguments.h"

#include "core/datasets/DsfFileReader.h"
#include "core/datasets/DsfWriter.h"
#include "core/datasets/FileIdentity.h"
#include "core/datasets/SQLiteDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using FileIdentity::sameFile;

namespace {

// What the hidden name of a result being written and its journal add to the
// output's path at most: ".", ".<pid>-<n>.partial" and "-journal".
const int kTemporaryNameExtra = 1 + 28 + 8;

QString reason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The bytes as \xNN where they are not plain printable ASCII, so that a
// name the local encoding cannot carry is still shown as it was given.
QString shownBytes(const QByteArray& bytes)
{
    QString text;
    for (const char c : bytes) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x7F)
            text += QLatin1Char(c);
        else
            text += QStringLiteral("\\x%1").arg(uint(u), 2, 16, QLatin1Char('0'));
    }
    return text;
}

QString couldNotOpen(const QString& path, int error)
{
    return QStringLiteral("The file %1 could not be opened for reading: %2.").arg(path, reason(error));
}

// Empty when the file at the path is a regular file that opens for reading,
// or is missing and missingIsFine; otherwise the reason, as one line.
QString readFailure(const QString& path, bool missingIsFine)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat s;
    if (stat(name.constData(), &s) != 0) {
        const int error = errno;
        return error == ENOENT && missingIsFine ? QString() : couldNotOpen(path, error);
    }
    if (!S_ISREG(s.st_mode))
        return QStringLiteral("%1 is not a regular file.").arg(path);
    // Regular, so the open cannot wait for a writer.
    const int fd = open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return couldNotOpen(path, errno);
    close(fd);
    return QString();
}

// The folder a new file at the path is made in, as the path spells it.
QString folderOf(const QString& path)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QStringLiteral(".");
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

bool namesAFolder(const QString& path)
{
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    return name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..");
}

// Whether the entry is mounted on its folder (a bind-mounted file), which no
// rename can replace; the link itself is judged, not what it leads to.
bool isMountPoint(const QByteArray& entry, const QByteArray& folder)
{
    struct statx entryStat, folderStat;
    if (statx(AT_FDCWD, entry.constData(), AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &entryStat) != 0 ||
        statx(AT_FDCWD, folder.constData(), 0, STATX_MNT_ID, &folderStat) != 0)
        return false;
    if (!(entryStat.stx_mask & STATX_MNT_ID) || !(folderStat.stx_mask & STATX_MNT_ID))
        return false;
    return entryStat.stx_mnt_id != folderStat.stx_mnt_id;
}

// Empty when a result can be written at the path: nothing is there or a
// regular file (or a link to one) that the result replaces, in a folder
// that exists and can be written; otherwise the reason, as one line.
QString outputFailure(const QString& path)
{
    if (namesAFolder(path))
        return QStringLiteral("The output file %1 is a folder.").arg(path);
    const QByteArray name = QFile::encodeName(path);
    struct stat s;
    if (stat(name.constData(), &s) == 0) {
        if (S_ISDIR(s.st_mode))
            return QStringLiteral("The output file %1 is a folder.").arg(path);
        // The result would replace a FIFO, a device or a socket.
        if (!S_ISREG(s.st_mode))
            return QStringLiteral("The output file %1 is not a regular file.").arg(path);
    } else if (errno != ENOENT) {
        return QStringLiteral("The output file %1 cannot be written: %2.").arg(path, reason(errno));
    }
    const QString sideFailure = DsfWriter::sideFileFailure(path);
    if (!sideFailure.isEmpty())
        return sideFailure;
    const QString folder = folderOf(path);
    const QByteArray folderName = QFile::encodeName(folder);
    if (stat(folderName.constData(), &s) != 0)
        return QStringLiteral("The output folder %1 cannot be used: %2.").arg(folder, reason(errno));
    if (!S_ISDIR(s.st_mode))
        return QStringLiteral("The output folder %1 cannot be used: %2.").arg(folder, reason(ENOTDIR));
    if (access(folderName.constData(), W_OK | X_OK) != 0)
        return QStringLiteral("The output folder %1 cannot be written: %2.").arg(folder, reason(errno));
    if (isMountPoint(name, folderName))
        return QStringLiteral("The output file %1 is a mount point and cannot be replaced.").arg(path);
    // The result is written under a hidden name beside the output, whose
    // journal SQLite names by appending to the path with its links resolved.
    const int longest = SQLiteDatabase::longestFilePath() - kTemporaryNameExtra;
    if (QFile::encodeName(FileIdentity::entryPath(path)).size() >= longest)
        return QStringLiteral("The output file %1 cannot be written: its full path is longer than the %2 bytes "
                              "a data set file's path may have.")
            .arg(path)
            .arg(longest - 1);
    return QString();
}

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

namespace {

// The three paths in command-line order, with what each names.
const QString RunnerArguments::* const kPaths[3] = {&RunnerArguments::optionsXml, &RunnerArguments::inDsfFile,
                                                    &RunnerArguments::outDsfFile};
const char* const kPathNames[3] = {"options file", "input file", "output file"};

} // namespace

QString RunnerArguments::checkEncoding(const QList<QByteArray>& given) const
{
    for (int i = 0; i < 3 && i < given.size(); ++i)
        if (QFile::encodeName(this->*kPaths[i]) != given[i])
            return QStringLiteral("The %1 name %2 is not valid in the local file-name encoding.")
                .arg(QLatin1String(kPathNames[i]), shownBytes(given[i]));
    return QString();
}

RunnerArguments RunnerArguments::withAbsolutePaths() const
{
    RunnerArguments absolute = *this;
    const QString folder = QDir::currentPath();
    if (folder.isEmpty())
        return absolute; // the working folder is gone; the names stay as they are
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    for (QString* path : {&absolute.optionsXml, &absolute.inDsfFile, &absolute.outDsfFile})
        if (!path->startsWith(QLatin1Char('/')))
            path->prepend(prefix);
    return absolute;
}

QString RunnerArguments::outputFolder() const
{
    return folderOf(outDsfFile);
}

QString RunnerArguments::checkPaths() const
{
    for (int i = 0; i < 3; ++i)
        if ((this->*kPaths[i]).isEmpty())
            return QStringLiteral("The %1 name is empty.").arg(QLatin1String(kPathNames[i]));
    QString failure = readFailure(optionsXml, false);
    // A missing input is reported when it is read.
    if (failure.isEmpty())
        failure = readFailure(inDsfFile, true);
    if (!failure.isEmpty())
        return failure;
    const bool haveInput = QFileInfo::exists(inDsfFile);
    if (haveInput && sameFile(outDsfFile, inDsfFile))
        return QStringLiteral("The output file %1 is the input file.").arg(outDsfFile);
    if (sameFile(outDsfFile, optionsXml))
        return QStringLiteral("The output file %1 is the options file.").arg(outDsfFile);
    // Writing there would leave SQLite a hot journal (or a stale WAL) that
    // spoils the input, or replace the input's header side file; SQLite may
    // take an options file there for a journal and delete it.
    const QStringList inputSides = haveInput ? inputSideFiles(inDsfFile) : QStringList();
    for (const QString& side : inputSides) {
        if (sameFile(outDsfFile, side))
            return QStringLiteral("The output file %1 is a side file of the input file %2.")
                .arg(outDsfFile, inDsfFile);
        if (sameFile(optionsXml, side))
            return QStringLiteral("The options file %1 is a side file of the input file %2.")
                .arg(optionsXml, inDsfFile);
    }
    // The output's side files are removed by its writer or taken for a
    // journal by the next program that opens it.
    for (const QString& side : DsfFileReader::sideFilePaths(outDsfFile)) {
        if (haveInput && sameFile(side, inDsfFile))
            return QStringLiteral("The input file %1 is a side file of the output file %2.")
                .arg(inDsfFile, outDsfFile);
        if (sameFile(side, optionsXml))
            return QStringLiteral("The options file %1 is a side file of the output file %2.")
                .arg(optionsXml, outDsfFile);
    }
    return outputFailure(outDsfFile);
}
