/*
 * Declares the runner that receives sampled haplotype pairs from its workers and holds them by
 * sample index until they are taken.
 */
#pragma once

#include "impute/engine/threads/ComputeRunner.h"
#include "impute/io/HapPair.h"

#include <QHash>
#include <QList>

class RecombSingleBaumWorker;

// Runner of the sampling passes with recombination.
class RecombSingleBaumRunner : public ComputeRunner {
    Q_OBJECT
public:
    RecombSingleBaumRunner();

    void addWorker(RecombSingleBaumWorker* worker, QThread* thread);
    bool hasResult(int index) const override;
    QList<HapPair> takeNext();

public slots:
    void resultsReady(int sampleIdx, int workerId, QList<HapPair> result);

private:
    // Holds just the results that have arrived and not yet been taken.
    QHash<int, QList<HapPair>> m_results;
};
