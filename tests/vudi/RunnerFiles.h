#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Files of the runner tests, read and written as bytes.
bool writeFile(const QString& path, const QByteArray& bytes);
// The file's bytes, or "(unreadable)".
QByteArray fileBytes(const QString& path);
// The hidden partial files a result write leaves in the folder.
QStringList partialFiles(const QString& folder);
