/*
 * Adds an SQLite file system that does its I/O through "unix-none" and lays flock locks over it.
 * Registration copies the base VFS and replaces its xOpen; flockOpen then gives each opened file a
 * method table whose close, lock, unlock and reserved-check entries are the functions here. They
 * find their per-file state behind the base file's own bytes. Only main database files get a
 * descriptor to lock; for others the calls just pass through to the base.
 */
#include "core/datasets/FlockVfs.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Kept after the base file's own state inside the same allocation.
struct FlockState {
    const sqlite3_io_methods* baseMethods;
    int descriptor; // private, so each connection holds its own flock
    // The SQLite lock level held now; flockLock only raises it and flockUnlock only lowers it.
    int level;
};

sqlite3_vfs flockVfs;
sqlite3_vfs* baseVfs = nullptr;
int stateOffset = 0;
sqlite3_io_methods flockMethods;
const sqlite3_io_methods* flockMethodsSource = nullptr;
std::mutex methodsMutex;
std::once_flag registration;

// Valid only for files allocated with flockVfs.szOsFile bytes, which leave room for the state at
// stateOffset.
FlockState* stateOf(sqlite3_file* file)
{
    return reinterpret_cast<FlockState*>(reinterpret_cast<char*>(file) + stateOffset);
}

int flockLock(sqlite3_file* file, int level)
{
    FlockState* state = stateOf(file);
    // The flock is taken once, on leaving the unlocked level, and exclusively even for a shared
    // lock. Later steps up to reserved or exclusive find it already held.
    if (state->descriptor >= 0 && level >= SQLITE_LOCK_SHARED && state->level < SQLITE_LOCK_SHARED) {
        // Without LOCK_NB this would block here; SQLITE_BUSY leaves the waiting to SQLite's busy
        // handling.
        if (flock(state->descriptor, LOCK_EX | LOCK_NB) != 0)
            return errno == EWOULDBLOCK ? SQLITE_BUSY : SQLITE_IOERR_LOCK;
    }
    const int rc = state->baseMethods->xLock(file, level);
    if (rc == SQLITE_OK && level > state->level)
        state->level = level;
    return rc;
}

int flockUnlock(sqlite3_file* file, int level)
{
    FlockState* state = stateOf(file);
    const int rc = state->baseMethods->xUnlock(file, level);
    // Going down to SHARED keeps the flock; only the step to NONE lets other connections in.
    if (level == SQLITE_LOCK_NONE && state->descriptor >= 0 && state->level != SQLITE_LOCK_NONE) {
        if (flock(state->descriptor, LOCK_UN) != 0)
            return SQLITE_IOERR_UNLOCK;
    }
    if (level < state->level)
        state->level = level;
    return rc;
}

int flockCheckReserved(sqlite3_file* file, int* reserved)
{
    FlockState* state = stateOf(file);
    if (state->level >= SQLITE_LOCK_RESERVED) {
        *reserved = 1;
    } else if (state->level >= SQLITE_LOCK_SHARED || state->descriptor < 0) {
        *reserved = 0; // our own exclusive flock keeps everyone else out
    } else if (flock(state->descriptor, LOCK_EX | LOCK_NB) == 0) {
        // The lock was taken only to test whether someone else holds one, so it is given back at
        // once.
        flock(state->descriptor, LOCK_UN);
        *reserved = 0;
    } else {
        if (errno != EWOULDBLOCK)
            return SQLITE_IOERR_CHECKRESERVEDLOCK;
        *reserved = 1;
    }
    return SQLITE_OK;
}

int flockClose(sqlite3_file* file)
{
    FlockState* state = stateOf(file);
    if (state->descriptor >= 0)
        close(state->descriptor); // releases the flock too
    state->descriptor = -1;
    return state->baseMethods->xClose(file);
}

int flockOpen(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags)
{
    FlockState* state = stateOf(file);
    state->descriptor = -1;
    state->level = SQLITE_LOCK_NONE;
    state->baseMethods = nullptr;
    const int rc = baseVfs->xOpen(baseVfs, name, file, flags, outFlags);
    if (rc != SQLITE_OK || !file->pMethods)
        return rc;
    state->baseMethods = file->pMethods;
    if (name && (flags & SQLITE_OPEN_MAIN_DB)) {
        // A flock belongs to the open file description, so a separate open() makes two connections
        // conflict even inside one process. Read-only access is enough for an exclusive flock.
        state->descriptor = open(name, O_RDONLY | O_CLOEXEC);
        if (state->descriptor < 0) {
            state->baseMethods->xClose(file);
            // Null methods tell SQLite that the file is not open, so it does not close it a second
            // time.
            file->pMethods = nullptr;
            return SQLITE_CANTOPEN;
        }
    }
    {
        std::lock_guard<std::mutex> lock(methodsMutex);
        // One table serves all files, and open files read it without the mutex, so it is rewritten
        // only when the base table differs.
        if (flockMethodsSource != state->baseMethods) {
            flockMethods = *state->baseMethods;
            flockMethods.xClose = flockClose;
            flockMethods.xLock = flockLock;
            flockMethods.xUnlock = flockUnlock;
            flockMethods.xCheckReservedLock = flockCheckReserved;
            flockMethodsSource = state->baseMethods;
        }
    }
    file->pMethods = &flockMethods;
    return SQLITE_OK;
}

void registerOnce()
{
    // A library that brings its own "unix-flock" keeps it.
    if (sqlite3_vfs_find("unix-flock"))
        return;
    baseVfs = sqlite3_vfs_find("unix-none");
    if (!baseVfs)
        return;
    flockVfs = *baseVfs;
    // Rounds up to a multiple of 8 so that FlockState is aligned: 100 becomes 104, and 104 stays.
    stateOffset = (baseVfs->szOsFile + 7) & ~7;
    flockVfs.szOsFile = stateOffset + int(sizeof(FlockState));
    flockVfs.zName = "unix-flock";
    flockVfs.pNext = nullptr;
    flockVfs.xOpen = flockOpen;
    // The 0 registers it without making it the default; connections must ask for it by name.
    sqlite3_vfs_register(&flockVfs, 0);
}

} // namespace

void ensureFlockVfs()
{
    std::call_once(registration, registerOnce);
}
