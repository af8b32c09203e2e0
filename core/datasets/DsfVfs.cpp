// The "dsf" SQLite file system: the default one with locking switched off.
// A DSF file under construction has exactly one user, its writer.

#include "core/datasets/DsfWriterCore.h"

#include <sqlite3.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unistd.h>

namespace {

sqlite3_vfs dsfVfs;
int (*defaultOpen)(sqlite3_vfs*, const char*, sqlite3_file*, int, int*) = nullptr;
sqlite3_io_methods sharedMethods;
const sqlite3_io_methods* sharedMethodsSource = nullptr;
std::mutex sharedMethodsMutex;
std::once_flag registration;

// Stands in for both xLock and xUnlock. SQLite is told the lock was granted although no file lock
// is taken, so nothing here keeps a second connection out.
int noLock(sqlite3_file*, int)
{
    return SQLITE_OK;
}

int fixedSectorSize(sqlite3_file*)
{
    return 4096;
}

int atomicDevice(sqlite3_file*)
{
    return SQLITE_IOCAP_ATOMIC;
}

int dsfVfsOpen(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags)
{
    const int rc = defaultOpen(vfs, name, file, flags, outFlags);
    if (rc != SQLITE_OK || !file->pMethods)
        return rc;
    {
        // Every file of the default file system shares one methods table; the
        // copy is rebuilt only when a different table turns up.
        std::lock_guard<std::mutex> lock(sharedMethodsMutex);
        if (sharedMethodsSource != file->pMethods) {
            sharedMethods = *file->pMethods;
            sharedMethods.xLock = noLock;
            sharedMethods.xUnlock = noLock;
            sharedMethods.xSectorSize = fixedSectorSize;
            sharedMethods.xDeviceCharacteristics = atomicDevice;
            sharedMethodsSource = file->pMethods;
        }
    }
    // Reads, writes and closing still reach the default functions, since the shared table was
    // copied from the default one and differs in four entries.
    file->pMethods = &sharedMethods;
    return SQLITE_OK;
}

void registerOnce()
{
    sqlite3_vfs* current = sqlite3_vfs_find(nullptr);
    // Were dsfVfs copied from itself, defaultOpen would point at dsfVfsOpen, which would then call
    // itself without end.
    if (!current || current == &dsfVfs)
        return;
    // The copy keeps szOsFile and pAppData, so the default xOpen works when it is handed dsfVfs.
    dsfVfs = *current;
    dsfVfs.zName = "dsf";
    dsfVfs.pNext = nullptr;
    defaultOpen = current->xOpen;
    dsfVfs.xOpen = dsfVfsOpen;
    // The 1 makes this the default, so later opens that name no file system use it too.
    sqlite3_vfs_register(&dsfVfs, 1);
}

bool unreservedByte(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~' || c == '/';
}

} // namespace

void dsfRegisterVfs()
{
    std::call_once(registration, registerOnce);
}

char* dsfPathToUri(const char* path)
{
    std::string absolute;
    if (path[0] != '/') {
        char* cwd = getcwd(nullptr, 0);
        if (cwd) {
            absolute = cwd;
            free(cwd);
        }
        absolute += '/';
    }
    absolute += path;
    std::string uri = "file://"; // empty authority, then the absolute path
    static const char hex[] = "0123456789ABCDEF";
    // Unsigned, so that a byte above 127 gives valid hex indexes: 0xC3 becomes %C3.
    for (unsigned char c : absolute) {
        if (unreservedByte(c)) {
            uri += char(c);
        } else {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    char* out = static_cast<char*>(malloc(uri.size() + 1));
    if (out)
        memcpy(out, uri.c_str(), uri.size() + 1);
    return out;
}
