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

// Draws haplotypes jointly for a parent and offspring over one graph: A is
// the parent's transmitted haplotype, B its other one and C the offspring's
// haplotype from the absent parent. Otherwise as SingleBaum.
class DuoBaum {
public:
    // With lowmem every level is kept while the store fits storeBudget bytes,
    // checkpoints otherwise (same draws either way).
    DuoBaum(const Dag& dag, const SplicedGL& gl, int seed, int nSamplings, bool lowmem,
            size_t storeBudget = CheckpointSlots::DefaultStoreBudget);

    // 2 * nSamplings pairs: per draw the parent's (A, B), then the
    // offspring's (A, C). Ends the process with an "ERROR" line when no
    // combination of paths fits both samples.
    QList<HapPair> sample(int parent, int offspring);

private:
    Q_DISABLE_COPY(DuoBaum)

    std::unique_ptr<FamilySampler<DuoFamily>> m_sampler;
};
