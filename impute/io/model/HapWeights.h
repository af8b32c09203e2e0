#pragma once

#include <QVector>

class FamilyTable;
class HapPairs;

// Two weights per pair (first haplotype, second) for building a haplotype
// graph: a haplotype inherited from a parent in the set weighs 0.01 of a
// free one, and a sample's weights are shared among its pairs.
QVector<float> hapWeights(const FamilyTable& families, const HapPairs& pairs);
// 1/n for both haplotypes of every pair, n the sample's pair count.
QVector<float> hapWeightsForWindow(const HapPairs& pairs);
