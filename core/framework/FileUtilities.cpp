/*
 * File helpers built on Qt: opening with a readable error text, removing or copying a whole
 * directory tree, and listing files by suffix. Both tree walks recurse per directory and carry on
 * after a failed entry, so a false result can mean that part of the work was done. copyTree hands
 * each entry to copyLink, to itself or to copyFileReplacing, and tests for links first because a
 * link also reports the kind of what it points to.
 */
#include "core/framework/FileUtilities.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

bool openFileWithMessage(QFileDevice* device, QString* error, QIODevice::OpenMode mode)
{
    if (device->open(mode))
        return true;
    QString reason;
    // The reason comes from the device's error code; codes without a fixed sentence show their
    // number and Qt's own text.
    switch (device->error()) {
    case QFileDevice::ResourceError: reason = QStringLiteral("\nA resource error occured."); break;
    case QFileDevice::OpenError: reason = QStringLiteral("\nFile could not be opened."); break;
    case QFileDevice::FatalError: reason = QStringLiteral("\nA fatal error occured."); break;
    case QFileDevice::UnspecifiedError: reason = QStringLiteral("\nAn unspecified error occured."); break;
    case QFileDevice::PermissionsError:
        reason = QStringLiteral("\nInadequate permissions. Please check your permissions and try again");
        break;
    default:
        reason = QStringLiteral("\nAn error occured when opening file (%1: %2).")
                     .arg(int(device->error()))
                     .arg(device->errorString());
        break;
    }
    // ReadWrite contains the ReadOnly bit, so a failed open in that mode is worded as reading.
    if (error)
        *error = QStringLiteral("The file %1 could not be opened for %2.%3")
                     .arg(device->fileName(),
                          (mode & QIODevice::ReadOnly) ? QStringLiteral("reading") : QStringLiteral("writing"),
                          reason);
    return false;
}

bool openFileForReading(QFileDevice* device, QString* error)
{
    return openFileWithMessage(device, error, QIODevice::ReadOnly);
}

bool openFileForWriting(QFileDevice* device, QString* error)
{
    return openFileWithMessage(device, error, QIODevice::WriteOnly);
}

bool removeDirectoryTree(const QString& path, bool removeSelf)
{
    if (path.isEmpty())
        return false;
    QDir dir(path);
    if (!dir.exists())
        return false;
    bool ok = true;
    // Links are left out so that the recursion below cannot enter a linked directory and delete
    // files outside the tree.
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::NoSymLinks | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        if (entry.isDir()) {
            // Sub-directories are removed with removeSelf set, whatever the caller chose for the
            // top level.
            if (!removeDirectoryTree(entry.absoluteFilePath(), true))
                ok = false;
        } else if (!dir.remove(entry.fileName())) {
            ok = false;
        }
    }
    // Clears what the listing skipped, such as hidden entries and links, and then the directory
    // itself; a plain rmdir would fail on those leftovers.
    if (removeSelf && !dir.removeRecursively())
        ok = false;
    return ok;
}

namespace {

// Writes the copy beside the target and renames it over the old file only
// when it is complete.
bool copyFileReplacing(const QString& source, const QString& target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    // Until commit succeeds the data sits in a temporary file, so each early return below drops it
    // and leaves an existing target as it was.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    char buffer[65536];
    for (;;) {
        const qint64 n = in.read(buffer, sizeof buffer);
        if (n < 0)
            return false;
        if (n == 0)
            break;
        // A short write counts as failure, otherwise a truncated copy could be committed.
        if (out.write(buffer, n) != n)
            return false;
    }
    if (!out.commit())
        return false;
    // Applied after commit, when the target name refers to the new file; a failure here does not
    // change the result.
    QFile::setPermissions(target, in.permissions());
    return true;
}

// A link is recreated with the same target, so nothing outside the tree is
// read and link cycles cannot make the copy endless.
bool copyLink(const QFileInfo& link, const QString& target)
{
    // exists follows links and is false for a dangling one, so isSymLink is asked separately to
    // catch an old link whose target is gone.
    if (QFileInfo(target).isSymLink() || QFileInfo::exists(target)) {
        // A real directory in the way is never replaced by a link; a link to a directory may be.
        if (QFileInfo(target).isDir() && !QFileInfo(target).isSymLink())
            return false;
        // The old entry has to go first, since QFile::link does not overwrite an existing name.
        QFile::remove(target);
    }
    return QFile::link(link.symLinkTarget(), target);
}

// topDestination stays the same through the recursion, while destination grows by one name per
// level; the self-copy test needs the original.
bool copyTree(const QString& source, const QString& destination, const QString& topDestination)
{
    QDir dir(source);
    if (!dir.exists())
        return false;
    const QStringList directories = dir.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    const QStringList files = dir.entryList(QDir::Files | QDir::Hidden);
    bool ok = true;
    for (const QString& name : directories) {
        const QString sourcePath = dir.path() + QLatin1Char('/') + name;
        const QString targetPath = destination + QLatin1Char('/') + name;
        const QFileInfo info(sourcePath);
        if (info.isSymLink()) {
            if (!copyLink(info, targetPath))
                ok = false;
            continue;
        }
        if (!info.isDir())
            continue;
        // Copying a tree into itself would never end.
        const QString top = QFileInfo(topDestination).canonicalFilePath();
        // The canonical path is empty while the destination does not exist, and it is looked up
        // for each directory because the copy itself may create it. Copying /a into /a/x/b, the
        // step for x makes /a/x/b/x; the listing of x then contains b, which matches and is
        // skipped.
        if (!top.isEmpty() && info.canonicalFilePath() == top)
            continue;
        // mkpath also creates missing parents, the destination included.
        QDir().mkpath(targetPath);
        if (!copyTree(sourcePath, targetPath, topDestination))
            ok = false;
    }
    for (const QString& name : files) {
        const QString sourcePath = dir.path() + QLatin1Char('/') + name;
        const QString targetPath = destination + QLatin1Char('/') + name;
        const QFileInfo info(sourcePath);
        if (info.isSymLink()) {
            if (!copyLink(info, targetPath))
                ok = false;
            continue;
        }
        if (info.isDir())
            continue;
        if (!copyFileReplacing(sourcePath, targetPath))
            ok = false;
    }
    return ok;
}

} // namespace

bool copyDirectoryTree(const QString& source, const QString& destination)
{
    if (source.isEmpty() || destination.isEmpty())
        return false;
    return copyTree(source, destination, destination);
}

QStringList listFilesWithSuffix(const QString& directory, const QStringList& suffixes)
{
    QStringList result;
    const QFileInfoList files = QDir(directory).entryInfoList(QDir::Files | QDir::Hidden);
    for (const QFileInfo& file : files) {
        const QString path = file.absoluteFilePath();
        for (const QString& suffix : suffixes) {
            if (path.endsWith(suffix, Qt::CaseInsensitive)) {
                result << path;
                // Stops at the first match so that a file fitting several suffixes is listed once.
                break;
            }
        }
    }
    return result;
}

QString applicationDirectory()
{
    return QCoreApplication::applicationDirPath();
}
