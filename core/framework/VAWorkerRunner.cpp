/*
 * Keeps one current worker and steers it from the controlling thread. Cancel, pause and resume go
 * out twice, as a flag the job can poll while busy and as a signal for its event loop. Answers
 * carry the worker's id and are dropped when that id is no longer current. setupNewWorker() swaps
 * workers and makes the connections, and letting go of currentWorker starts the old one's
 * deletion. An id of 0 means no active worker, though currentWorker may still hold one that has
 * shut down.
 */
#include "core/framework/VAWorkerRunner.h"

#include "core/framework/VAEventedThread.h"
#include "core/framework/VAWorker.h"

#include "annotations/ThreadHandOff.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

VAWorkerRunner::VAWorkerRunner(VAEventedThread* thread, QObject* parent)
    : QObject(parent)
    , evented(thread)
{
    connectThread();
}

VAWorkerRunner::~VAWorkerRunner()
{
    // A worker already told to cancel is not told again.
    if (currentWorkerId != 0 && !cancelRequested) {
        cancelRequested = true;
        if (cancelFlag)
            cancelFlag->ref();
        releaseToWorker();
        emit cancelWorker(currentWorkerId);
    }
    // The deleter lets a still running worker delete itself once it stops.
    currentWorker.reset();
}

void VAWorkerRunner::connectThread()
{
    if (evented)
        connect(evented.data(), &VAEventedThread::cancelAllWorkers, this, &VAWorkerRunner::cancelCurrentWorker);
}

void VAWorkerRunner::disconnectThread()
{
    if (evented)
        disconnect(evented.data(), &VAEventedThread::cancelAllWorkers, this, &VAWorkerRunner::cancelCurrentWorker);
}

void VAWorkerRunner::setThread(VAEventedThread* thread)
{
    disconnectThread();
    evented = thread;
    connectThread();
}

// Turns false as soon as a cancel is requested, although the id stays set until the worker reports
// its shutdown.
bool VAWorkerRunner::isRunning() const { return currentWorkerId != 0 && !cancelRequested; }

bool VAWorkerRunner::isPaused() const
{
    return isRunning() && pauseFlag && pauseFlag->loadAcquire() != 0;
}

void VAWorkerRunner::cancelCurrentWorker()
{
    // Set even without a worker; setupNewWorker() clears it for the next one.
    cancelRequested = true;
    if (currentWorkerId != 0) {
        // Raised directly, so a job too busy to process events still sees it. Any value but 0
        // counts as canceled.
        if (cancelFlag)
            cancelFlag->ref();
        releaseToWorker();
        emit cancelWorker(currentWorkerId);
    }
}

void VAWorkerRunner::cancel()
{
    cancelCurrentWorker();
    emit canceled();
}

void VAWorkerRunner::pauseCurrentWorker()
{
    if (!pausable || !isRunning())
        return;
    // Pauses add up in the flag but one resume clears them: two pauses give 2, and
    // resumeCurrentWorker() stores 0.
    pauseFlag->ref();
    releaseToWorker();
    emit pauseWorker(currentWorkerId);
}

void VAWorkerRunner::resumeCurrentWorker()
{
    if (!pausable || !isRunning())
        return;
    if (pauseFlag->loadAcquire() != 0)
        pauseFlag->storeRelease(0);
    releaseToWorker();
    emit resumeWorker(currentWorkerId);
}

// The worker releases itself before each of these signals.
void VAWorkerRunner::acquireFromWorker() const
{
    // sender() is null when the slot is called directly, and then there is nothing to acquire.
    if (const QObject* worker = sender())
        handOffAcquire(worker);
}

void VAWorkerRunner::releaseToWorker() const
{
    if (currentWorker)
        handOffRelease(currentWorker.data());
}

void VAWorkerRunner::percentDoneFromWorker(int percent, int senderWorkerId)
{
    acquireFromWorker();
    if (senderWorkerId != currentWorkerId || cancelRequested || percent == lastPercent)
        return;
    lastPercent = percent;
    emit percentDone(percent, this);
}

void VAWorkerRunner::errOccurredFromWorker(int id, const QString& message, int senderWorkerId)
{
    acquireFromWorker();
    // Unlike progress, an error of the current worker is passed on even after a cancel.
    if (senderWorkerId != currentWorkerId)
        return;
    errId = id;
    errMsg = message;
    emit errorOccurred(this);
}

void VAWorkerRunner::workerShutdown(int senderWorkerId)
{
    acquireFromWorker();
    if (senderWorkerId != currentWorkerId)
        return;
    // Cleared before the signal, so its receivers find the runner idle. The worker object stays
    // held in currentWorker.
    currentWorkerId = 0;
    emit currentWorkerShutdown();
}

void VAWorkerRunner::workerPingRespone(int senderWorkerId)
{
    acquireFromWorker();
    if (senderWorkerId == currentWorkerId)
        emit pingReceivedFromWorker();
}

int VAWorkerRunner::setupNewWorker(VAWorker* worker)
{
    // Set before the move, while the worker is not yet running on the other thread.
    if (threadList)
        worker->setThreadList(threadList);
    const bool threaded = hasLiveThread();
    if (threaded) {
        worker->moveToThread(evented->workerThread());
        evented->newAliveWorker(worker);
    }

    // The previous worker must be canceled while currentWorkerId and cancelFlag still belong to
    // it. That call also sets cancelRequested, so the reset below has to come after it.
    const int previousId = currentWorkerId;
    if (previousId != 0)
        cancelCurrentWorker();

    cancelRequested = false;
    lastPercent = -1;
    errId = 0;
    errMsg.clear();

    currentWorkerId = worker->id();
    cancelFlag = worker->cancelFlagRef();
    pauseFlag = worker->pauseFlagRef();

    // Released for the last time, a worker is cut off from the runner and
    // asked to delete itself once it has shut down.
    QPointer<VAWorkerRunner> runner(this);
    // This assignment also drops the previous worker, which runs its own deleter. A cancel already
    // queued to that worker still arrives, since disconnecting does not withdraw posted calls.
    currentWorker = QSharedPointer<VAWorker>(worker, [runner](VAWorker* released) {
        if (runner) {
            QObject::disconnect(released, nullptr, runner.data(), nullptr);
            QObject::disconnect(runner.data(), nullptr, released, nullptr);
        }
        handOffRelease(released);
        // Queued even within one thread, so a worker released from inside one of its own signals
        // is not touched until that signal has returned.
        QMetaObject::invokeMethod(released, handedOff([released]() { released->deleteWhenReady(); }),
                                  Qt::QueuedConnection);
    });

    connect(worker, &VAWorker::percentDone, this, &VAWorkerRunner::percentDoneFromWorker);
    connect(worker, &VAWorker::errOccurred, this, &VAWorkerRunner::errOccurredFromWorker);
    // Calls into the worker are handed off: Qt runs them on the worker's
    // thread and may free them on this one.
    connect(this, &VAWorkerRunner::pingWorker, worker, handedOff([worker](int id) { worker->ping(id); }));
    connect(worker, &VAWorker::workerPingRespone, this, &VAWorkerRunner::workerPingRespone);
    connect(this, &VAWorkerRunner::cancelWorker, worker, handedOff([worker](int id) { worker->cancel(id); }));
    connect(worker, &VAWorker::workerShutdown, this, &VAWorkerRunner::workerShutdown);
    // Without a live thread the pause and resume signals stay unconnected, and the worker starts
    // from a cleared state instead.
    if (threaded) {
        connect(this, &VAWorkerRunner::pauseWorker, worker, handedOff([worker](int id) { worker->pause(id); }),
                Qt::QueuedConnection);
        connect(this, &VAWorkerRunner::resumeWorker, worker, handedOff([worker](int id) { worker->resume(id); }),
                Qt::QueuedConnection);
    } else {
        worker->resetWorkerState();
    }

    // Emitted last, when the connections are in place and the ids and flags are those of the new
    // worker.
    emit newWorkerCreated();
    return previousId;
}

// Does not cancel the job, so with a running worker it waits until that worker ends. The handle is
// then dropped on shutdown, which leads through the deleter to deleteLater() and the destroyed
// signal that ends the loop.
void VAWorkerRunner::waitForCurrentWorker()
{
    if (!currentWorker)
        return;
    QEventLoop loop;
    connect(currentWorker.data(), &QObject::destroyed, &loop, &QEventLoop::quit);
    QMetaObject::Connection release;
    if (currentWorkerId != 0) {
        release = connect(this, &VAWorkerRunner::currentWorkerShutdown, this,
                          [this] { currentWorker.reset(); }, Qt::DirectConnection);
    } else {
        currentWorker.reset();
    }
    // The worker's destruction reaches the loop only through events, in
    // either thread, so it cannot be missed before exec() starts.
    loop.exec();
    // Otherwise the shutdown of a later worker would drop that worker's handle too.
    disconnect(release);
}

int VAWorkerRunner::pingCurrentWorker(int timeoutMs)
{
    if (currentWorkerId == 0 || !hasLiveThread())
        return -1;
    QElapsedTimer timer;
    timer.start();
    QEventLoop loop;
    bool answered = false;
    // The loop is the context object, so an answer after the timeout finds this connection gone
    // and cannot write to the local variables.
    connect(this, &VAWorkerRunner::pingReceivedFromWorker, &loop, [&] {
        answered = true;
        loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    releaseToWorker();
    emit pingWorker(currentWorkerId);
    loop.exec();
    return answered ? int(timer.elapsed()) : -1;
}

// Forgets the id without canceling or releasing the worker. Worker ids are never 0, so messages
// from one still held no longer match.
void VAWorkerRunner::resetState()
{
    cancelRequested = false;
    lastPercent = -1;
    errId = 0;
    errMsg.clear();
    currentWorkerId = 0;
}
