/*
 * Gathers the workers' results under their sample index, so that they can be taken in index order
 * whatever order they arrive in.
 */
#include "impute/engine/samplers/SingleBaumRunner.h"

#include "impute/engine/samplers/BaumWorker.h"

#include <QMetaType>

SingleBaumRunner::SingleBaumRunner()
{
    // Queued signals need the list type registered; the static runs this once.
    static const int registered = qRegisterMetaType<QList<HapPair>>("QList<HapPair>");
    Q_UNUSED(registered);
}

void SingleBaumRunner::addWorker(BaumWorker* worker, QThread* thread)
{
    ComputeRunner::addWorker(worker, thread);
    connect(worker, &BaumWorker::resultsReady, this, &SingleBaumRunner::resultsReady);
}

bool SingleBaumRunner::hasResult(int index) const
{
    return m_results.contains(index);
}

QList<HapPair> SingleBaumRunner::takeNext()
{
    return m_results.take(takeIndex());
}

void SingleBaumRunner::resultsReady(int sampleIdx, int workerId, QList<HapPair> result)
{
    // Stored before resultStored reports it.
    m_results.insert(sampleIdx, result);
    resultStored(sampleIdx, workerId);
}
