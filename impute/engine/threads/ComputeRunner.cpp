#include "impute/engine/threads/ComputeRunner.h"

#include "annotations/ThreadHandOff.h"
#include "impute/engine/threads/ComputeWorker.h"

#include <QEventLoop>
#include <QThread>

ComputeRunner::ComputeRunner() = default;

ComputeRunner::~ComputeRunner()
{
    if (!m_shutDown)
        shutDown();
}

void ComputeRunner::start(int total)
{
    m_total = total;
    m_next = 0;
    m_taken = 0;
    handOffRelease(this);
    for (int w = 0; w < m_workers.size() && m_next < m_total; ++w)
        emit computeSample(m_next++, w);
}

void ComputeRunner::dispatchNext(int workerId)
{
    if (m_next < m_total) {
        handOffRelease(this);
        emit computeSample(m_next++, workerId);
    }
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
    // The worker reads what the main thread built before the request.
    connect(this, &ComputeRunner::computeSample, worker, handedOff([this, worker](int sampleIdx, int id) {
        handOffAcquire(this);
        worker->computeSample(sampleIdx, id);
    }));
    // The worker comes back to this thread and is deleted here, so that its
    // teardown never runs beside the runner's.
    connect(this, &ComputeRunner::shutdownWorkers, worker, handedOff([this, worker]() { endWorker(worker); }));
    ++m_liveWorkers;
}

void ComputeRunner::endWorker(ComputeWorker* worker)
{
    handOffAcquire(this);
    worker->throwThyselfOnSword(thread());
    QMetaObject::invokeMethod(this, handedOff([this, worker]() { workerEnded(worker); }), Qt::QueuedConnection);
}

void ComputeRunner::workerEnded(ComputeWorker* worker)
{
    delete worker;
    if (--m_liveWorkers == 0)
        emit workersGone();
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
    if (m_liveWorkers == 0)
        return;
    handOffRelease(this);
    emit shutdownWorkers();
    QEventLoop loop;
    connect(this, &ComputeRunner::workersGone, &loop, &QEventLoop::quit);
    if (m_liveWorkers > 0)
        loop.exec();
}
