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

// Draws haplotypes jointly for a father, mother and offspring over one
// graph: A and B the father's haplotypes, C and D the mother's, the
// offspring carrying A and C. Otherwise as SingleBaum.
class TrioBaum {
public:
    // With lowmem every level is kept while the store fits storeBudget bytes,
    // checkpoints otherwise (same draws either way).
    TrioBaum(const Dag& dag, const SplicedGL& gl, int seed, int nSamplings, bool lowmem,
             size_t storeBudget = CheckpointSlots::DefaultStoreBudget);

    // 3 * nSamplings pairs: per draw the father's (A, B), the mother's
    // (C, D) and the offspring's (A, C). Ends the process with an "ERROR"
    // line when no combination of paths fits the three samples.
    QList<HapPair> sample(int father, int mother, int offspring);

private:
    Q_DISABLE_COPY(TrioBaum)

    std::unique_ptr<FamilySampler<TrioFamily>> m_sampler;
};
