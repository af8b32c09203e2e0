#pragma once

#include "impute/engine/imputation/LSImputeHmm.h"
#include "impute/engine/threads/ComputeWorker.h"
#include "impute/io/model/HapAlleleProbs.h"

#include <QList>

class LSImputeData;

// Imputes target samples from the reference panel: the result for a sample
// is its two haplotypes' allele probabilities, first haplotype first. The
// window's imputation data is built once and shared by all workers.
class LSImputeWorker : public ComputeWorker {
    Q_OBJECT
public:
    LSImputeWorker(const LSImputeData& data, bool lowmem);

signals:
    void resultsReady(int sampleIdx, int workerId, QList<HapAlleleProbs> result);

public slots:
    void computeSample(int sample, int workerId) override;

private:
    LSImputeHmm m_hmm;
};
