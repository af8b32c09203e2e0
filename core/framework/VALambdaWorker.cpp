/*
 * Runs a function object as a worker's job and passes its outcome to the runner by signals. start
 * makes a new worker for each job, connects it and invokes startJob, queued or directly. On
 * success the worker emits workComplete and the runner stores the result; errors are reported from
 * workerCleanup. The status and result slots compare worker ids, so a late message from an earlier
 * worker is ignored.
 */
#include "core/framework/VALambdaWorker.h"

#include "annotations/ThreadHandOff.h"

void VALambdaWorker::registerWorkType()
{
    static const int id = qRegisterMetaType<VALambdaWorker::Work>("VALambdaWorker::Work");
    Q_UNUSED(id)
}

void VALambdaWorker::startJob(VALambdaWorker::Work work)
{
    if (!work) {
        errMsg = QStringLiteral("No work function was given!");
        shutdownWithError(50, errMsg);
        return;
    }
    const int id = workerId;
    auto status = [this, id](const QString& message) {
        handOffRelease(this);
        emit workStatus(message, id);
    };
    auto percent = [this, id](int value) {
        handOffRelease(this);
        emit percentDone(value, id);
    };
    // Captured by value, so that isCanceled stays usable if the work keeps it beyond the worker's
    // life.
    QSharedPointer<QAtomicInt> canceled = cancelFlag;
    auto isCanceled = [canceled] { return canceled->loadAcquire() != 0; };

    QVariant result;
    const bool ok = work(errMsg, result, status, percent, isCanceled);
    // Success counts even if a cancel came in meanwhile. A false return after a cancel ends
    // without an error; other failures get error 50 and a text.
    if (ok) {
        handOffRelease(this);
        emit workComplete(workerId, result);
        shutdown();
    } else if (cancelFlag->loadAcquire() != 0) {
        shutdown();
    } else {
        if (errMsg.isEmpty())
            errMsg = QStringLiteral("Work function returned false!");
        shutdownWithError(50, errMsg);
    }
}

VALambdaRunner::VALambdaRunner(VAEventedThread* thread, QObject* parent)
    : VAWorkerRunner(thread, parent)
{
    connect(this, &VAWorkerRunner::currentWorkerShutdown, this, &VALambdaRunner::workerCleanup);
}

// Turns false as soon as the result has arrived, even if the base class still reports a running
// worker.
bool VALambdaRunner::isRunning() const { return VAWorkerRunner::isRunning() && !resultsReceived; }

bool VALambdaRunner::start(VALambdaWorker::Work work)
{
    auto* worker = new VALambdaWorker;
    setupNewWorker(worker);
    connect(worker, &VALambdaWorker::workStatus, this, &VALambdaRunner::updateWorkerStatus);
    connect(worker, &VALambdaWorker::workComplete, this, &VALambdaRunner::workerCompleted);
    // Cleared before the invoke: a direct call runs the whole job inside it, and clearing later
    // could wipe its result.
    resultsReceived = false;
    results = QVariant();
    VALambdaWorker::registerWorkType();
    handOffRelease(worker);
    // A functor call: the by-name one would read the worker's meta-object
    // after the release.
    return QMetaObject::invokeMethod(
        worker, handedOff([worker, work]() { worker->startJob(work); }),
        hasLiveThread() ? Qt::QueuedConnection : Qt::DirectConnection);
}

void VALambdaRunner::updateWorkerStatus(const QString& status, int workerId)
{
    acquireFromWorker();
    if (workerId == currentWorkerId)
        emit statusUpdate(status);
}

void VALambdaRunner::workerCompleted(int workerId, const QVariant& value)
{
    acquireFromWorker();
    if (workerId != currentWorkerId)
        return;
    results = value;
    resultsReceived = true;
    emit resultsComplete(results, errMsg);
}

void VALambdaRunner::workerCleanup()
{
    // workerCompleted has already reported a success, so without an error nothing is sent here.
    if (errId != 0 || !errMsg.isEmpty())
        emit resultsComplete(results, errMsg);
}
