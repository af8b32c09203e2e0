/*
 * Opens inputs and settles where outputs and their hidden side files go, working on path names and
 * asking the file system only where the answer depends on it.
 */
#include "standins/host/FilePaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <climits>
#include <fcntl.h>
#include <unistd.h>

int openInput(const QString& path)
{
    // Opening a FIFO waits for a writer; a signal ends the wait (EINTR).
    const QByteArray name = QFile::encodeName(path);
    // Standard input is duplicated, so closing the returned descriptor leaves the original open.
    return name == "-" ? fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0) : ::open(name.constData(), O_RDONLY | O_CLOEXEC);
}

bool canCreateBeside(const QString& path, QString* error)
{
    const QFileInfo info(path);
    const QDir folder = info.absoluteDir();
    if (!folder.exists()) {
        *error = QString("the folder %1 does not exist").arg(folder.path());
        return false;
    }
    // The probe is removed when it goes out of scope, on either return.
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
    // One byte goes to the leading dot: with NAME_MAX 255, the 13-byte probe suffix leaves 241 for
    // the name.
    const int fits = NAME_MAX - 1 - QFile::encodeName(suffix).size() - room;
    while (!name.isEmpty() && QFile::encodeName(name).size() > fits) {
        name.chop(1);
        // Characters are cut but encoded bytes are counted; half a surrogate pair cannot be
        // encoded, so its other half goes too.
        if (!name.isEmpty() && name.at(name.size() - 1).isHighSurrogate())
            name.chop(1);
    }
    return info.absoluteDir().filePath("." + name + suffix);
}

QString writtenPath(const QString& path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isSymLink())
        return path;
    const QString resolved = info.canonicalFilePath();
    // A link to nothing yet: the file it names is created.
    return resolved.isEmpty() ? info.symLinkTarget() : resolved;
}
