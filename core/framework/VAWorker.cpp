/*
 * Handles the worker's side of the exchange with its runner. The shared flags carry a cancel or
 * pause request, while the id-tagged slots turn the matching call into a signal, which is what
 * wakes waitWhilePaused(). Both shutdown slots raise the cancel flag and announce the end, and
 * deletion follows once shutdown and a delete request have both happened, in either order.
 */
#include "core/framework/VAWorker.h"

#include "core/framework/WorkerThreadList.h"

#include "annotations/ThreadHandOff.h"

#include <QEventLoop>

namespace {

QAtomicInt workerIdCounter;

// Ids start at 1 and skip 0 again after wrap-around, because the runner reads 0 as having no
// worker.
int nextWorkerId()
{
    int id = workerIdCounter.fetchAndAddOrdered(1);
    if (id == 0)
        id = workerIdCounter.fetchAndAddOrdered(1);
    return id;
}

} // namespace

VAWorker::VAWorker()
    : QObject(nullptr)
    , workerId(nextWorkerId())
    , cancelFlag(QSharedPointer<QAtomicInt>::create(0))
    , pauseFlag(QSharedPointer<QAtomicInt>::create(0))
{
}

VAWorker::~VAWorker() = default;

// Every call from the runner and every signal to it is a hand-off keyed on
// the worker (see VAWorkerRunner). Acquired here, before Qt's delivery
// reads the worker to call the slot.
bool VAWorker::event(QEvent* event)
{
    handOffAcquire(this);
    return QObject::event(event);
}

void VAWorker::cancel(int id)
{
    if (id != workerId)
        return;
    if (pauseFlag->loadAcquire() != 0)
        pauseFlag->storeRelease(0);
    emit workerCanceled();
}

void VAWorker::pause(int id)
{
    if (id != workerId)
        return;
    // A queued pause can arrive after a resume or cancel, so the flags decide whether it still
    // holds.
    if (cancelFlag->loadAcquire() == 0 && pauseFlag->loadAcquire() != 0)
        emit workerPaused();
}

void VAWorker::resume(int id)
{
    if (id != workerId)
        return;
    if (pauseFlag->loadAcquire() == 0)
        emit workerResumed();
}

void VAWorker::ping(int id)
{
    if (id == workerId) {
        handOffRelease(this);
        emit workerPingRespone(workerId);
    }
}

void VAWorker::shutdown()
{
    shutDown = true;
    cancelFlag->ref();
    if (readerStats) {
        if (threadList)
            threadList->removeReaderStats(readerStats);
        readerStats = nullptr;
    }
    // Queued rather than called, so this slot goes on to emit its signal first.
    if (deleteRequested)
        queueDeleteWhenReady();
    handOffRelease(this);
    emit workerShutdown(workerId);
}

void VAWorker::shutdownWithError(int id, const QString& message)
{
    cancelFlag->ref();
    errId = id;
    errMsg = message;
    shutDown = true;
    if (deleteRequested)
        queueDeleteWhenReady();
    handOffRelease(this);
    // The error goes first: workerShutdown makes the runner forget this id, and it would then drop
    // the error.
    emit errOccurred(errId, errMsg, workerId);
    emit workerShutdown(workerId);
}

void VAWorker::queueDeleteWhenReady()
{
    QMetaObject::invokeMethod(this, "deleteWhenReady", Qt::QueuedConnection);
}

void VAWorker::deleteWhenReady()
{
    if (shutDown)
        deleteLater();
    else
        deleteRequested = true;
}

void VAWorker::resetWorkerState()
{
    lastPercent = -1;
    cancelFlag->storeRelease(0);
    pauseFlag->storeRelease(0);
    errId = 0;
    shutDown = false;
    errMsg.clear();
}

void VAWorker::waitWhilePaused()
{
    if (pauseFlag->loadAcquire() == 0 || cancelFlag->loadAcquire() != 0)
        return;
    // In a threaded worker this loop delivers the queued resume or cancel call, whose signal ends
    // it.
    QEventLoop loop;
    connect(this, &VAWorker::workerResumed, &loop, &QEventLoop::quit);
    connect(this, &VAWorker::workerCanceled, &loop, &QEventLoop::quit);
    loop.exec();
}

void VAWorker::updatePercentDone(int percent, bool allowComplete)
{
    // After 40, a 35 or a second 40 is dropped and 41 passes.
    if (percent <= lastPercent)
        return;
    lastPercent = percent;
    if (percent < 100 || (percent == 100 && allowComplete)) {
        handOffRelease(this);
        emit percentDone(percent, workerId);
    }
}

void VAWorker::setThreadList(QSharedPointer<WorkerThreadList> list) { threadList = std::move(list); }

// The leading 2 is the code Qt's SIGNAL() macro puts before a signal's signature.
CancelSignal VAWorker::cancelSignal() { return CancelSignal(this, "2workerCanceled()"); }
