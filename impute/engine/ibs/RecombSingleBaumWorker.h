#pragma once

#include "impute/engine/threads/ComputeWorker.h"
#include "impute/engine/ibs/RecombSingleBaum.h"
#include "impute/io/HapPair.h"

#include <QList>

class RecombModelInput;

// Samples the target samples with recombination between identity-by-state
// haplotypes: the index is a sample of the model input's view.
class RecombSingleBaumWorker : public ComputeWorker {
    Q_OBJECT
public:
    RecombSingleBaumWorker(const RecombModelInput& modelInput, int seed, int nSamplings,
                           bool lowmem);

signals:
    void resultsReady(int sampleIdx, int workerId, QList<HapPair> result);

public slots:
    void computeSample(int single, int workerId) override;

private:
    RecombSingleBaum m_baum;
    // Results go back in forward marker order, turned on this thread.
    bool m_reversed;
};
