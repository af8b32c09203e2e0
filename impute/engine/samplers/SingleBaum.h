#pragma once

#include "impute/engine/samplers/BaumFamilies.h"
#include "impute/engine/samplers/BaumSampler.h"
#include "impute/engine/samplers/CheckpointSlots.h"
#include "impute/io/model/HapPair.h"

#include <QList>

#include <cstddef>
#include <memory>

class Dag;
class SplicedGL;

// Draws haplotype pairs for one sample: a scaled forward pass over ordered
// pairs of graph edges under the sample's genotype likelihoods, then a
// stochastic traceback from the last level to the first, nSamplings times.
// The graph and the view are read only and must outlive the sampler; the
// sampler itself is used by one thread at a time.
class SingleBaum {
public:
    // With lowmem every level is kept while the store fits storeBudget bytes,
    // checkpoints otherwise (same draws either way).
    SingleBaum(const Dag& dag, const SplicedGL& gl, int seed, int nSamplings, bool lowmem,
               size_t storeBudget = CheckpointSlots::DefaultStoreBudget);

    // nSamplings pairs for the sample at that position of the view, in draw
    // order. Ends the process with an "ERROR" line when the likelihood
    // admits no path through the graph.
    QList<HapPair> sample(int sample);

private:
    Q_DISABLE_COPY(SingleBaum)

    std::unique_ptr<FamilySampler<SingleFamily>> m_sampler;
};
