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

// The file a summary path names: a symbolic link leads to the file the run
// replaces, never the link itself (--summary=/dev/stdin would replace the
// system's link). Resolved once, before the check of what the run writes,
// so that a link made later is replaced, not followed.
QString writtenPath(const QString& path);
