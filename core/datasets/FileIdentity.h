#pragma once

#include <QString>

// Which file a path leads to, however it is spelled: "./x", "d/../x", a
// symbolic or a hard link, or a name that does not exist yet.
namespace FileIdentity {

// The directory entry a path names: its folder with every link, "." and ".."
// resolved, and its own last name kept (a link itself is an entry; renaming
// onto it replaces the link, not its target). For a folder that does not
// exist the path is only cleaned, as nothing can be created there.
QString entryPath(const QString& path);

// Whether two paths name one directory entry, or, both existing, one file
// (the same device and inode, reached through symbolic or hard links).
bool sameFile(const QString& a, const QString& b);

// Whether something that is no regular file is at the path (a FIFO, device,
// socket or folder); opening a FIFO for reading waits for a writer for ever.
bool existsAsNonRegularFile(const QString& path);

} // namespace FileIdentity
