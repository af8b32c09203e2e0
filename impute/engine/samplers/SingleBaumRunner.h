#pragma once

#include "impute/engine/threads/ComputeRunner.h"
#include "impute/io/HapPair.h"

#include <QHash>
#include <QList>

class BaumWorker;

// Runner of the graph-sampling passes (singles, duos and trios alike).
class SingleBaumRunner : public ComputeRunner {
    Q_OBJECT
public:
    SingleBaumRunner();

    void addWorker(BaumWorker* worker, QThread* thread);
    bool hasResult(int index) const override;
    // The result of the next index in order; call after waitForNext.
    QList<HapPair> takeNext();

public slots:
    void resultsReady(int sampleIdx, int workerId, QList<HapPair> result);

private:
    QHash<int, QList<HapPair>> m_results;
};
