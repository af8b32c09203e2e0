/*
 * Gathers running sums over one marker's samples and turns them into two quality measures, so the
 * samples themselves need not be kept. Each sample must go through accumulate before either
 * measure is read.
 */
#include "impute/io/streams/DosageStats.h"

#include <algorithm>

void DosageStats::accumulate(double q0, double q1, double q2)
{
    int b = 0;
    double best = q0;
    if (q1 > best) {
        b = 1;
        best = q1;
    }
    if (q2 > best)
        b = 2;
    const double e = q1 + 2 * q2;
    const double e2 = q1 + 4 * q2;
    ++count;
    sumB += b;
    sumBSquared += b * b;
    sumE += e;
    sumE2 += e2;
    sumESquared += e * e;
    sumEB += e * b;
}

double DosageStats::squaredCorrelation() const
{
    if (count == 0)
        return 0;
    const double n = count;
    const double vb = sumBSquared - sumB * sumB / n;
    const double ve = sumE2 - sumE * sumE / n;
    if (vb * ve < 1e-8)
        return 0;
    // The covariance, like vb and ve, is left undivided by n; the factors cancel in the ratio.
    const double c = sumEB - sumB * sumE / n;
    return c * c / (vb * ve);
}

double DosageStats::varianceRatio() const
{
    if (count == 0)
        return 0;
    const double n = count;
    const double d = sumE2 - sumE * sumE / n;
    if (d < 1e-8)
        return 0;
    return std::max(0.0, sumESquared - sumE * sumE / n) / d;
}
