/*
 * Samples one index if isAddressed() accepts the id, then emits its pairs in forward order.
 */
#include "impute/engine/samplers/BaumWorker.h"

BaumWorker::BaumWorker() = default;

void BaumWorker::computeSample(int single, int workerId)
{
    if (!isAddressed(workerId))
        return;
    emit resultsReady(single, workerId, HapPair::reversed(sampleIndex(single), m_reversed));
}
