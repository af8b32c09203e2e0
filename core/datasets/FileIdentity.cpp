/*
 * Decides whether two path spellings lead to the same place, and whether a path holds something
 * other than a regular file. Folders are resolved by the kernel through realpath, while the last
 * name is kept as written.
 */
#include "core/datasets/FileIdentity.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>

namespace {

QString resolvedFolder(const QString& folder)
{
    // realpath needs every component to exist; a null string tells entryPath to fall back on the
    // cleaned path.
    char resolved[PATH_MAX];
    if (!realpath(QFile::encodeName(folder).constData(), resolved))
        return QString();
    return QFile::decodeName(resolved);
}

} // namespace

namespace FileIdentity {

QString entryPath(const QString& path)
{
    const QString original = QDir::current().absoluteFilePath(path);
    // Only the kernel knows where "link/.." leads; the lexical form is for
    // folders that do not exist.
    const QString cleaned = QDir::cleanPath(original);
    const int slash = original.lastIndexOf(QLatin1Char('/'));
    const QString name = original.mid(slash + 1);
    // Such a path has no last name to keep, as in "d/" or "d/..", so it is resolved whole.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) {
        const QString whole = resolvedFolder(original);
        return whole.isEmpty() ? cleaned : whole;
    }
    // For "/x" the slash is at 0; the minimum of 1 keeps "/" as the folder instead of an empty
    // string.
    const QString folder = resolvedFolder(original.left(std::max(slash, 1)));
    if (folder.isEmpty())
        return cleaned;
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

bool sameFile(const QString& a, const QString& b)
{
    // Comes first because it also works for files that do not exist yet, where stat fails.
    if (entryPath(a) == entryPath(b))
        return true;
    struct stat x, y;
    return stat(QFile::encodeName(a).constData(), &x) == 0 && stat(QFile::encodeName(b).constData(), &y) == 0 &&
           x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

bool existsAsNonRegularFile(const QString& path)
{
    // stat follows links, so a link to a FIFO counts too; a missing path answers false.
    struct stat s;
    return stat(QFile::encodeName(path).constData(), &s) == 0 && !S_ISREG(s.st_mode);
}

} // namespace FileIdentity
