#include "impute/engine/ibs/RecombSingleBaumWorker.h"

RecombSingleBaumWorker::RecombSingleBaumWorker(const RecombModelInput& modelInput, int seed,
                                               int nSamplings, bool lowmem)
    : m_baum(modelInput, seed, nSamplings, lowmem)
{
}

void RecombSingleBaumWorker::computeSample(int single, int workerId)
{
    if (!isAddressed(workerId))
        return;
    emit resultsReady(single, workerId, m_baum.sample(single));
}
