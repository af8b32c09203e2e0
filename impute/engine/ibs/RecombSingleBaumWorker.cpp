/*
 * Runs the sampler for one sample when the request carries this worker's id, and emits the pairs
 * in forward marker order.
 */
#include "impute/engine/ibs/RecombSingleBaumWorker.h"

#include "impute/engine/ibs/RecombModelInput.h"

RecombSingleBaumWorker::RecombSingleBaumWorker(const RecombModelInput& modelInput, int seed,
                                               int nSamplings, bool lowmem,
                                               std::shared_ptr<RecombEntryPool> pool)
    : m_baum(modelInput, seed, nSamplings, lowmem, RecombSingleBaum::DefaultStoreBudget, std::move(pool)),
      m_reversed(modelInput.reverse())
{
}

void RecombSingleBaumWorker::computeSample(int single, int workerId)
{
    // Requests for other workers are dropped here, so one sample is not computed twice.
    if (!isAddressed(workerId))
        return;
    emit resultsReady(single, workerId, HapPair::reversed(m_baum.sample(single), m_reversed));
}
