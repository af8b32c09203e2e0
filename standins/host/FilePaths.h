#pragma once

#include <QString>

// Whether two names lead to one file: the same file system entry when both
// exist (also through hard or symbolic links), else the same canonical folder
// and file name.
bool sameFile(const QString& a, const QString& b);

// Whether a new file can be made in the folder of path: tried, not guessed
// from permission bits (which do not bind every user).
bool canCreateBeside(const QString& path, QString* error);
