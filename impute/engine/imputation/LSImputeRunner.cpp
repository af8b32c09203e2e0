/*
 * Keeps finished samples in a hash by sample index, so results may arrive from the workers in any
 * order; taking one also removes it.
 */
#include "impute/engine/imputation/LSImputeRunner.h"

#include "impute/engine/imputation/LSImputeWorker.h"

#include <QMetaType>

LSImputeRunner::LSImputeRunner()
{
    // A queued signal can carry this list between threads only once its type is registered; the
    // static does that once.
    static const int registered =
        qRegisterMetaType<QList<HapAlleleProbs>>("QList<HapAlleleProbs>");
    Q_UNUSED(registered);
}

void LSImputeRunner::addWorker(LSImputeWorker* worker, QThread* thread)
{
    ComputeRunner::addWorker(worker, thread);
    connect(worker, &LSImputeWorker::resultsReady, this, &LSImputeRunner::resultsReady);
}

bool LSImputeRunner::hasResult(int index) const
{
    return m_results.contains(index);
}

QList<HapAlleleProbs> LSImputeRunner::takeNext()
{
    return m_results.take(takeIndex());
}

void LSImputeRunner::resultsReady(int sampleIdx, int workerId, QList<HapAlleleProbs> result)
{
    m_results.insert(sampleIdx, result);
    // Comes after the insert so that hasResult already finds this sample.
    resultStored(sampleIdx, workerId);
}
