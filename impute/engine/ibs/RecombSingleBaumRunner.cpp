/*
 * Collects the workers' sampled pairs by sample index and hands them out in the order given by
 * takeIndex, whatever order they finish in.
 */
#include "impute/engine/ibs/RecombSingleBaumRunner.h"

#include "impute/engine/ibs/RecombSingleBaumWorker.h"

#include <QMetaType>

RecombSingleBaumRunner::RecombSingleBaumRunner()
{
    // Queued signals between threads need the list type registered; the static makes this happen
    // once.
    static const int registered = qRegisterMetaType<QList<HapPair>>("QList<HapPair>");
    Q_UNUSED(registered);
}

void RecombSingleBaumRunner::addWorker(RecombSingleBaumWorker* worker, QThread* thread)
{
    ComputeRunner::addWorker(worker, thread);
    connect(worker, &RecombSingleBaumWorker::resultsReady, this,
            &RecombSingleBaumRunner::resultsReady);
}

bool RecombSingleBaumRunner::hasResult(int index) const
{
    return m_results.contains(index);
}

QList<HapPair> RecombSingleBaumRunner::takeNext()
{
    // Removes the entry, so each result is handed out once.
    return m_results.take(takeIndex());
}

void RecombSingleBaumRunner::resultsReady(int sampleIdx, int workerId, QList<HapPair> result)
{
    m_results.insert(sampleIdx, result);
    // Comes after the insert so that hasResult already finds this sample.
    resultStored(sampleIdx, workerId);
}
