#pragma once

#include "impute/engine/graph/ImmutableDag.h"

#include <QVector>

#include <vector>

class HapPairs;

// The graph of weighted haplotype pairs built on nThreads threads; the
// graph is the same for every thread count.
ImmutableDag buildDag(const HapPairs& pairs, const QVector<float>& hapWeights, int lookAhead,
                      float scale, int nThreads);

// One graph per scale over the same pairs and weights, built at the same
// time with the threads shared among the builds; each graph is the one that
// buildDag gives.
std::vector<ImmutableDag> buildDags(const HapPairs& pairs, const QVector<float>& hapWeights,
                                    int lookAhead, const std::vector<float>& scales,
                                    int nThreads);
