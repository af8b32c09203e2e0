/*
 * Passes each index to a single sampler member, built once with the default store budget, so the
 * sampler's working storage is reused from one sample to the next.
 */
#include "impute/engine/samplers/recomb/RecombSingleBaumWorker.h"

#include "impute/engine/samplers/recomb/RecombModelInput.h"

RecombSingleBaumWorker::RecombSingleBaumWorker(const RecombModelInput& modelInput, int seed,
                                               int nSamplings, bool lowmem,
                                               std::shared_ptr<RecombEntryPool> pool)
    : m_baum(modelInput, seed, nSamplings, lowmem, RecombSingleBaum::DefaultStoreBudget, std::move(pool))
{
    setReversed(modelInput.reverse());
}

QList<HapPair> RecombSingleBaumWorker::sampleIndex(int index)
{
    return m_baum.sample(index);
}
