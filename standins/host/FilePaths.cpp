#include "standins/host/FilePaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <climits>
#include <sys/stat.h>

static QString canonicalSpelling(const QString& path)
{
    const QFileInfo info(path);
    const QString folder = info.absoluteDir().canonicalPath();
    return folder.isEmpty() ? info.absoluteFilePath() : QDir(folder).filePath(info.fileName());
}

bool sameFile(const QString& a, const QString& b)
{
    struct stat sa, sb;
    const bool aExists = stat(QFile::encodeName(a).constData(), &sa) == 0;
    const bool bExists = stat(QFile::encodeName(b).constData(), &sb) == 0;
    if (aExists && bExists)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    if (aExists != bExists)
        return false;
    return canonicalSpelling(a) == canonicalSpelling(b);
}

bool canCreateBeside(const QString& path, QString* error)
{
    const QFileInfo info(path);
    const QDir folder = info.absoluteDir();
    if (!folder.exists()) {
        *error = QString("the folder %1 does not exist").arg(folder.path());
        return false;
    }
    QTemporaryFile probe(hiddenBeside(path, ".XXXXXX.probe"));
    if (!probe.open()) {
        *error = QString("cannot create a file in %1").arg(folder.path());
        return false;
    }
    return true;
}

QString hiddenBeside(const QString& path, const QString& suffix, int room)
{
    const QFileInfo info(path);
    QString name = info.fileName();
    const int fits = NAME_MAX - 1 - QFile::encodeName(suffix).size() - room;
    while (!name.isEmpty() && QFile::encodeName(name).size() > fits) {
        name.chop(1);
        if (!name.isEmpty() && name.at(name.size() - 1).isHighSurrogate())
            name.chop(1);
    }
    return info.absoluteDir().filePath("." + name + suffix);
}
