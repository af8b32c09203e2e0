/*
 * Runs both haplotypes of a sample in turn through the worker's own model, sample 3 being
 * haplotypes 6 and 7, and emits them as one result.
 */
#include "impute/engine/imputation/LSImputeWorker.h"

LSImputeWorker::LSImputeWorker(const LSImputeData& data, bool lowmem) : m_hmm(data, lowmem) {}

void LSImputeWorker::computeSample(int sample, int workerId)
{
    if (!isAddressed(workerId))
        return;
    QList<HapAlleleProbs> result;
    result.append(m_hmm.impute(2 * sample));
    result.append(m_hmm.impute(2 * sample + 1));
    emit resultsReady(sample, workerId, result);
}
