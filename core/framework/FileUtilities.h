#pragma once

#include <QFileDevice>
#include <QString>
#include <QStringList>

// Opens the device; on failure *error (when given) becomes
// "The file NAME could not be opened for reading|writing." with the reason on
// its own line, and the device stays closed.
bool openFileWithMessage(QFileDevice* device, QString* error, QIODevice::OpenMode mode);
bool openFileForReading(QFileDevice* device, QString* error);
bool openFileForWriting(QFileDevice* device, QString* error);

// Removes the directory's files and sub-directories (symbolic links and
// hidden entries directly inside stay unless removeSelf); an empty path is
// refused, never taken as the working directory.
bool removeDirectoryTree(const QString& path, bool removeSelf);

// Copies the tree below source into destination. Symbolic links are copied
// as links (never followed), the destination's own tree is not copied into
// itself, and a file is replaced only once its new copy is complete.
bool copyDirectoryTree(const QString& source, const QString& destination);

// The directory's files (hidden ones included) whose names end with one of
// the suffixes, without regard to case, as absolute paths.
QStringList listFilesWithSuffix(const QString& directory, const QStringList& suffixes);

QString applicationDirectory();
