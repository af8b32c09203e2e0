#pragma once

#include "impute/engine/threads/ComputeWorker.h"
#include "impute/engine/ibs/RecombSingleBaum.h"
#include "impute/io/HapPair.h"

#include <QList>

#include <memory>

class RecombModelInput;

// Samples the target samples with recombination between identity-by-state
// haplotypes: the index is a sample of the model input's view.
class RecombSingleBaumWorker : public ComputeWorker {
    Q_OBJECT
public:
    // The workers of one pass share the pool of entry blocks.
    RecombSingleBaumWorker(const RecombModelInput& modelInput, int seed, int nSamplings,
                           bool lowmem, std::shared_ptr<RecombEntryPool> pool);

signals:
    void resultsReady(int sampleIdx, int workerId, QList<HapPair> result);

public slots:
    void computeSample(int single, int workerId) override;

private:
    RecombSingleBaum m_baum;
    // Results go back in forward marker order, turned on this thread.
    bool m_reversed;
};
