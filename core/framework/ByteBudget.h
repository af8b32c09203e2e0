#pragma once

#include <QMutex>
#include <QtGlobal>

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
    mutable QMutex mutex;
    qint64 limit = 0;
    qint64 used = 0;
};
