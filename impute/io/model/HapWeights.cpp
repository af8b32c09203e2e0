/*
 * Turns the number of pairs per sample into graph weights, so that a sample with several pairs
 * counts no more than one with a single pair. Both functions count first, then append two weights
 * per pair in pair order.
 */
#include "impute/io/model/HapWeights.h"

#include "impute/io/model/FamilyTable.h"
#include "impute/io/model/HapPairs.h"

#include <QHash>

namespace {

// sample() is a position in the pair's own set; the family table has its own positions, so both
// meet at this index.
int registryIndex(const HapPair& pair)
{
    return pair.samples().sampleAt(pair.sample());
}

QHash<int, int> pairCounts(const HapPairs& pairs)
{
    QHash<int, int> counts;
    for (const HapPair& pair : pairs.pairs())
        ++counts[registryIndex(pair)];
    return counts;
}

}  // namespace

QVector<float> hapWeights(const FamilyTable& families, const HapPairs& pairs)
{
    const QHash<int, int> counts = pairCounts(pairs);
    const QVector<int>& mothers = families.motherPositions();
    const QVector<int>& fathers = families.fatherPositions();
    QVector<float> weights;
    weights.reserve(2 * pairs.nPairs());
    for (const HapPair& pair : pairs.pairs()) {
        const int sample = registryIndex(pair);
        const float n = float(counts.value(sample));
        const int h = families.samples().position(sample);
        // A table without pedigree has no parent positions: no parents.
        const int c = h >= 0 ? (mothers.value(h, -1) >= 0) + (fathers.value(h, -1) >= 0) : 0;
        // c counts the parents found, not which they are: with n = 2, c = 1 gives 0.005 and 0.5, c
        // = 2 gives 0.005 twice.
        weights.append(c > 0 ? 0.01f / n : 1.0f / n);
        weights.append(c == 2 ? 0.01f / n : 1.0f / n);
    }
    return weights;
}

QVector<float> hapWeightsForWindow(const HapPairs& pairs)
{
    const QHash<int, int> counts = pairCounts(pairs);
    QVector<float> weights;
    weights.reserve(2 * pairs.nPairs());
    for (const HapPair& pair : pairs.pairs()) {
        const float w = 1.0f / float(counts.value(registryIndex(pair)));
        weights.append(w);
        weights.append(w);
    }
    return weights;
}
