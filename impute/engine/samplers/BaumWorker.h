#pragma once

#include "impute/engine/threads/ComputeWorker.h"
#include "impute/io/model/HapPair.h"

#include <QList>

// What the indices of a sampling pass count: every sample of the view, or
// the family table's singles, duos or trios.
enum class BaumPassKind { AllSamples, Singles, Duos, Trios };

// A worker whose result for an index is a list of sampled haplotype pairs.
class BaumWorker : public ComputeWorker {
    Q_OBJECT
public:
    BaumWorker();

    // The pass runs over reversed markers: results are turned back to
    // forward order here, on the worker's thread, not on the main thread.
    void setReversed(bool reversed) { m_reversed = reversed; }

signals:
    void resultsReady(int sampleIdx, int workerId, QList<HapPair> result);

public slots:
    void computeSample(int single, int workerId) override;

protected:
    // The pairs for one index of the pass, computed on the worker's thread.
    virtual QList<HapPair> sampleIndex(int index) = 0;

private:
    bool m_reversed = false;
};
