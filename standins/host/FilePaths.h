#pragma once

#include <QString>

// An input opened for reading, close-on-exec; "-" is standard input. -1
// when it cannot be opened (errno tells why).
int openInput(const QString& path);

// Whether a new file can be made in the folder of path: tried, not guessed
// from permission bits (which do not bind every user).
bool canCreateBeside(const QString& path, QString* error);

// A hidden name in the folder of path, "." + its file name + suffix, the file
// name cut so that the whole and `room` bytes a later step appends fit in a
// folder entry: a name of the longest legal length still gets its side files.
QString hiddenBeside(const QString& path, const QString& suffix, int room = 0);
