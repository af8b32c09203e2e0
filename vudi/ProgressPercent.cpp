/*
 * Remembers the last defined percentage, so that successive steps within the same percent count as
 * a rise at most once.
 */
#include "vudi/ProgressPercent.h"

#include "vudi/NumberConversion.h"

void ProgressPercent::setTotal(int total)
{
    m_total = double(total);
}

bool ProgressPercent::report(int step, int* percent)
{
    // Quotient first, then times 100: 29 of 100 gives 28.999... and so 28.
    int p = 0;
    if (!truncateToInt(double(step) / m_total * 100.0, &p))
        return false;
    const bool rose = p > m_lastPercent;
    // Stored even when lower: after 50 and then 40, a 45 counts as a rise.
    m_lastPercent = p;
    *percent = p;
    return rose;
}
