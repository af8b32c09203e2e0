#pragma once

#include "impute/engine/samplers/BaumWorker.h"
#include "impute/engine/samplers/recomb/RecombSingleBaum.h"

#include <memory>

class RecombModelInput;

// Samples the target samples with recombination between identity-by-state
// haplotypes: the index is a sample of the model input's view.
class RecombSingleBaumWorker : public BaumWorker {
    Q_OBJECT
public:
    // The workers of one pass share the pool of entry blocks.
    RecombSingleBaumWorker(const RecombModelInput& modelInput, int seed, int nSamplings,
                           bool lowmem, std::shared_ptr<RecombEntryPool> pool);

protected:
    QList<HapPair> sampleIndex(int index) override;

private:
    RecombSingleBaum m_baum;
};
