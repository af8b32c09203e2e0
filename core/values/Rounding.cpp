#include "core/values/Rounding.h"

#include <climits>
#include <cmath>

namespace {

const qint64 missingInt64 = qint64(0x8000000000000001LL);

// The integral result of half-up rounding, still as a floating value so
// that it can be range-checked before the cast. NaN stays NaN.
template <typename F>
F roundHalfUp(F x)
{
    if (x >= F(0))
        return std::trunc(x + F(0.5));
    const F t = std::trunc(x - F(1));
    return t + std::trunc((x - t) + F(0.5));
}

// Comparisons with NaN are false, so NaN fails both checks.
bool fitsInt(double integral)
{
    return integral >= double(INT_MIN) && integral <= double(INT_MAX);
}

bool fitsInt64(double integral)
{
    return integral >= -9223372036854775808.0 && integral < 9223372036854775808.0;
}

int toInt(double integral, bool* ok)
{
    if (fitsInt(integral))
        return int(integral);
    if (ok)
        *ok = false;
    return INT_MIN;
}

qint64 toInt64(double integral, bool* ok)
{
    if (fitsInt64(integral))
        return qint64(integral);
    if (ok)
        *ok = false;
    return missingInt64;
}

} // namespace

int roundToInt(double x, bool* ok)
{
    return toInt(roundHalfUp(x), ok);
}

int roundToInt(float x, bool* ok)
{
    return toInt(double(roundHalfUp(x)), ok);
}

qint64 roundToInt64(double x, bool* ok)
{
    return toInt64(roundHalfUp(x), ok);
}

qint64 roundToInt64(float x, bool* ok)
{
    return toInt64(double(roundHalfUp(x)), ok);
}

int truncateToInt(double x, bool* ok)
{
    return toInt(std::trunc(x), ok);
}

qint64 truncateToInt64(double x, bool* ok)
{
    return toInt64(std::trunc(x), ok);
}
