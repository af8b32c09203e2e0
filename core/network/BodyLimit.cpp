/*
 * Keeps one process-wide atomic ceiling for bodies held in memory, and turns failed QByteArray
 * allocations into a false return. The two buffer functions check only the byte array's own
 * maximum; comparing a body with the configurable ceiling is left to the callers. The text
 * functions word both kinds of failure.
 */
#include "core/network/BodyLimit.h"

#include <QByteArray>

#include <atomic>
#include <limits>
#include <new>

namespace {

std::atomic<qint64>& limit()
{
    // Set up at first use, so a call during static initialisation elsewhere already finds the
    // maximum.
    static std::atomic<qint64> bytes{byteArrayMaxSize()};
    return bytes;
}

} // namespace

qint64 byteArrayMaxSize()
{
    // QByteArray allocates its header, the bytes and a terminating zero in one block of at
    // most INT_MAX bytes; a margin keeps clear of the header's exact size.
    return qint64(std::numeric_limits<int>::max()) - 64;
}

qint64 maxBodyBytesInMemory()
{
    return limit().load();
}

void setMaxBodyBytesInMemory(qint64 bytes)
{
    limit().store(bytes < 1 || bytes > byteArrayMaxSize() ? byteArrayMaxSize() : bytes);
}

QString bodyTooLargeText(const QString& source, qint64 announced)
{
    const QString size = announced > 0
        ? QStringLiteral("announces %1 bytes").arg(announced)
        : QStringLiteral("passed %1 bytes").arg(maxBodyBytesInMemory());
    return QStringLiteral("The reply from %1 %2, more than a download kept in memory can hold "
                          "(%3 bytes); the transfer was stopped.")
        .arg(source, size)
        .arg(maxBodyBytesInMemory());
}

bool reserveTransferBuffer(QByteArray* bytes, qint64 capacity)
{
    // Checked before the cast: 4294967297 would become 1 as an int, and the call would report
    // success.
    if (capacity > byteArrayMaxSize())
        return false;
    try {
        bytes->reserve(int(capacity));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool resizeTransferBuffer(QByteArray* bytes, qint64 size)
{
    if (size > byteArrayMaxSize())
        return false;
    try {
        bytes->resize(int(size));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

QString outOfMemoryText(const QString& source, qint64 bytes)
{
    const QString from = source.isEmpty() ? QString() : QStringLiteral(" from %1").arg(source);
    // The source goes in last, so a %20 in a URL is not taken for a place marker.
    return QStringLiteral("Not enough memory for %1 bytes of the download%2.").arg(bytes).arg(from);
}
