#pragma once

#include <QtGlobal>

#include <mutex>

// A byte limit and the bytes reserved against it; each operation is atomic.
class ByteBudget
{
public:
    static ByteBudget& process();

    // Sets the limit and forgets every reservation.
    void setLimit(qint64 limit);
    // Reserves all bytes or none.
    bool tryReserve(qint64 bytes);
    void release(qint64 bytes);
    qint64 available() const;

private:
    // A std::mutex, whose order ThreadSanitizer sees (a contended QMutex waits inside Qt).
    mutable std::mutex mutex;
    qint64 limit = 0;
    qint64 used = 0;
};
