/*
 * Computes the switch probabilities once, at construction, from the graph's level positions; the
 * window constructor delegates to the other, so both take the same path.
 */
#include "impute/engine/samplers/recomb/RecombModelInput.h"

#include "impute/engine/graph/ImmutableDag.h"
#include "impute/engine/ibs/IbsSets.h"
#include "impute/io/model/WindowData.h"
#include "impute/io/streams/ImputeOpts.h"

#include <cmath>

// ibs and options are kept by reference, so both must outlive this object.
RecombModelInput::RecombModelInput(const IbsSets& ibs, const ImputeOpts& options, const SplicedGL& targetView,
                                   bool reverse)
    : m_options(options), m_reverse(reverse), m_ibs(ibs), m_view(targetView, reverse, options.err()),
      m_recomb(switchProbabilities(ibs.dag().levelPositions(), options.recombScale()))
{
}

RecombModelInput::RecombModelInput(const IbsSets& ibs, const ImputeOpts& options, const WindowData& window,
                                   bool reverse)
    : RecombModelInput(ibs, options, window.targetView, reverse)
{
}

float RecombModelInput::err() const
{
    return m_options.err();
}

QVector<float> RecombModelInput::switchProbabilities(const QList<double>& levelPositions, float scale)
{
    const int n = levelPositions.size();
    QVector<float> recomb(n, 0.0f);
    const double factor = -2.0 * double(scale);
    for (int j = 1; j < n; ++j) {
        // The floor keeps two levels at equal positions from getting a switch probability of 0
        // when scale is positive.
        const double d = std::max(std::fabs(levelPositions.at(j) * 0.2 - levelPositions.at(j - 1) * 0.2), 1e-7);
        const float x = float(d * factor);
        // expm1f keeps the digits that 1 - exp(x) would lose for x near 0. Positions 10 and 11 at
        // scale 1 give d = 0.2, x = -0.4 and a probability of about 0.33.
        recomb[j] = -expm1f(x);
    }
    return recomb;
}
