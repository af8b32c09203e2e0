/*
 * Byte-level file helpers for the runner tests; a file that can't be opened shows in the returned
 * value, not as an exception.
 */
#include "tests/vudi/RunnerFiles.h"

#include <QDir>
#include <QFile>

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

QStringList partialFiles(const QString& folder)
{
    // The names start with a dot, so QDir::Hidden is needed to list them.
    return QDir(folder).entryList({QStringLiteral(".*.partial*")}, QDir::Hidden | QDir::Files | QDir::System);
}
