/*
 * Converts doubles, settling the special inputs before the plain cast or logarithm.
 */
#include "vudi/NumberConversion.h"

#include <cmath>
#include <limits>

bool truncateToInt(double x, int* out)
{
    // Exclusive bounds fit the truncation: -2147483648.9 still becomes -2147483648.
    if (!(x > -2147483649.0 && x < 2147483648.0)) // false for NaN too
        return false;
    *out = int(x);
    return true;
}

double negLog10PValue(double p)
{
    if (std::isnan(p))
        return p;
    const double magnitude = std::fabs(p);
    if (magnitude == 0.0)
        return -std::numeric_limits<double>::infinity();
    // Without this case the formula would give -0.0.
    if (magnitude == 1.0)
        return 0.0;
    return -std::log(magnitude) / 2.302585092994046;
}
