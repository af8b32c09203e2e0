/*
 * Works out the two-sided normal p-values and the parent-child allele check from the arguments
 * alone, keeping no state between calls.
 */
#include "Statistics.h"

#include <cmath>

namespace standin {

double frequencyPValue(double frequency, int typed)
{
    // Under 1/2 the variance is 0.25 over the allele copies: 0.6 with 50 typed gives z = 2 and p
    // of about 0.046.
    const double z = (frequency - 0.5) / std::sqrt(0.25 / (2.0 * typed));
    return std::erfc(std::fabs(z) / std::sqrt(2.0));
}

double meanPValue(const std::vector<double>& values)
{
    const double n = double(values.size());
    if (values.size() < 2)
        return -1.0;
    double sum = 0;
    for (double v : values)
        sum += v;
    const double mean = sum / n;
    double squares = 0;
    for (double v : values)
        squares += (v - mean) * (v - mean);
    const double sd = std::sqrt(squares / (n - 1.0));
    // Negated so that a NaN spread also gives -1.
    if (!(sd > 0))
        return -1.0;
    const double z = mean / (sd / std::sqrt(n));
    return std::erfc(std::fabs(z) / std::sqrt(2.0));
}

bool mendelCompatible(int child1, int child2, int father1, int father2, int mother1, int mother2)
{
    auto fromFather = [&](int a) { return a == father1 || a == father2; };
    auto fromMother = [&](int a) { return a == mother1 || a == mother2; };
    // The child's alleles have no order, so both pairings are tried: 1/2 fits a 2/2 father and a
    // 1/1 mother by the second.
    return (fromFather(child1) && fromMother(child2)) || (fromFather(child2) && fromMother(child1));
}

} // namespace standin
