#include "impute/engine/threads/ComputeRunner.h"

#include "impute/engine/threads/ComputeWorker.h"

#include <QEventLoop>
#include <QThread>

ComputeRunner::ComputeRunner() = default;

ComputeRunner::~ComputeRunner()
{
    if (!m_shutDown && !m_workers.isEmpty())
        emit shutdownWorkers();
}

void ComputeRunner::start(int total)
{
    m_total = total;
    m_next = 0;
    m_taken = 0;
    for (int w = 0; w < m_workers.size() && m_next < m_total; ++w)
        emit computeSample(m_next++, w);
}

void ComputeRunner::dispatchNext(int workerId)
{
    if (m_next < m_total)
        emit computeSample(m_next++, workerId);
}

bool ComputeRunner::waitForNext()
{
    if (m_taken >= m_total) {
        shutDown();
        return false;
    }
    if (hasResult(m_taken))
        return true;
    QEventLoop loop;
    connect(this, &ComputeRunner::nextResultArrived, &loop, &QEventLoop::quit);
    // The result may have been stored between the test above and here only
    // through this thread's own event loop, which has not run since.
    loop.exec();
    return true;
}

void ComputeRunner::addWorker(ComputeWorker* worker, QThread* thread)
{
    worker->setWorkerId(m_workers.size());
    m_workers.append(worker);
    worker->moveToThread(thread);
    connect(this, &ComputeRunner::computeSample, worker, &ComputeWorker::computeSample);
    connect(this, &ComputeRunner::shutdownWorkers, worker, &ComputeWorker::throwThyselfOnSword);
}

void ComputeRunner::resultStored(int index, int workerId)
{
    dispatchNext(workerId);
    if (index == m_taken)
        emit nextResultArrived();
}

void ComputeRunner::shutDown()
{
    m_shutDown = true;
    emit shutdownWorkers();
}
