/*
 * Counts reserved bytes against a limit under one mutex; the limit starts at 0, so a fresh budget
 * refuses any positive reservation.
 */
#include "core/framework/ByteBudget.h"

ByteBudget& ByteBudget::process()
{
    static ByteBudget budget;
    return budget;
}

void ByteBudget::setLimit(qint64 newLimit)
{
    std::lock_guard lock(mutex);
    limit = newLimit;
    used = 0;
}

bool ByteBudget::tryReserve(qint64 bytes)
{
    std::lock_guard lock(mutex);
    // Exactly reaching the limit still succeeds.
    if (used + bytes > limit)
        return false;
    used += bytes;
    return true;
}

void ByteBudget::release(qint64 bytes)
{
    std::lock_guard lock(mutex);
    used -= bytes;
}

qint64 ByteBudget::available() const
{
    std::lock_guard lock(mutex);
    return limit - used;
}
