#pragma once

#include <QString>

// Whether two names lead to one file: the same file system entry when both
// exist (also through hard or symbolic links), else the same canonical folder
// and file name.
bool sameFile(const QString& a, const QString& b);

// Whether a new file can be made in the folder of path: tried, not guessed
// from permission bits (which do not bind every user).
bool canCreateBeside(const QString& path, QString* error);

// A hidden name in the folder of path, "." + its file name + suffix, the file
// name cut so that the whole and `room` bytes a later step appends fit in a
// folder entry: a name of the longest legal length still gets its side files.
QString hiddenBeside(const QString& path, const QString& suffix, int room = 0);
