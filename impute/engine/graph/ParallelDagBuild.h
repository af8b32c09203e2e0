#pragma once

#include "impute/engine/graph/ImmutableDag.h"

#include <QVector>

#include <vector>

class HapPairs;

// The graph of weighted haplotype pairs built on nThreads threads; the
// graph is the same for every thread count. The build's look-ahead levels,
// freed in the heap, are handed back to the system before it returns: they
// would stay resident beside the stores the samplers make next.
ImmutableDag buildDag(const HapPairs& pairs, const QVector<float>& hapWeights, int lookAhead,
                      float scale, int nThreads);

// One graph per scale over the same pairs and weights, built at the same
// time with the threads shared among the builds; each graph is the one that
// buildDag gives; their look-ahead levels are handed back likewise.
std::vector<ImmutableDag> buildDags(const HapPairs& pairs, const QVector<float>& hapWeights,
                                    int lookAhead, const std::vector<float>& scales,
                                    int nThreads);
