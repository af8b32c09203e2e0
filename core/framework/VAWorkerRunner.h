#ifndef CORE_FRAMEWORK_VAWORKERRUNNER_H
#define CORE_FRAMEWORK_VAWORKERRUNNER_H

#include "core/framework/VAEventedThread.h"

#include <QAtomicInt>
#include <QObject>
#include <QPointer>
#include <QSharedPointer>
#include <QString>

class VAWorker;
class WorkerThreadList;

// Holds the current worker in the controlling thread and is the only party
// that talks to it. Messages from a worker it has replaced are dropped.
class VAWorkerRunner : public QObject
{
    Q_OBJECT
public:
    explicit VAWorkerRunner(VAEventedThread* thread = nullptr, QObject* parent = nullptr);
    ~VAWorkerRunner() override;

    void setThread(VAEventedThread* thread);
    // The thread new workers are moved onto, or null when it is gone.
    VAEventedThread* eventedThread() const { return evented.data(); }
    void setThreadList(QSharedPointer<WorkerThreadList> list) { threadList = std::move(list); }
    void setPausable(bool value) { pausable = value; }
    bool isPausable() const { return pausable; }

    virtual bool isRunning() const;
    virtual bool isPaused() const;

    int currentId() const { return currentWorkerId; }
    int errorId() const { return errId; }
    QString errorMessage() const { return errMsg; }
    bool isCancelRequested() const { return cancelRequested; }

    // Releases the current worker and runs a local event loop until it has
    // been destroyed.
    void waitForCurrentWorker();
    // The milliseconds a ping took to come back; -1 without a current worker
    // or a live thread, or when no answer came within timeoutMs.
    int pingCurrentWorker(int timeoutMs = 5000);
    void resetState();

signals:
    void percentDone(int percent, VAWorkerRunner* runner);
    void errorOccurred(VAWorkerRunner* runner);
    void currentWorkerShutdown();
    void pingWorker(int workerId);
    void pingReceivedFromWorker();
    void newWorkerCreated();
    void canceled();
    void cancelWorker(int workerId);
    void pauseWorker(int workerId);
    void resumeWorker(int workerId);

public slots:
    void cancel();
    virtual void cancelCurrentWorker();
    virtual void pauseCurrentWorker();
    virtual void resumeCurrentWorker();
    void percentDoneFromWorker(int percent, int senderWorkerId);
    void errOccurredFromWorker(int errId, const QString& errMsg, int senderWorkerId);
    void workerShutdown(int senderWorkerId);
    void workerPingRespone(int senderWorkerId);
    // Makes newWorker current (cancelling the previous one); answers the
    // previous worker's id, 0 when there was none.
    virtual int setupNewWorker(VAWorker* newWorker);

protected:
    bool hasLiveThread() const { return !evented.isNull(); }
    // ThreadSanitizer's view of the queued calls between runner and worker,
    // keyed on the worker: before each call to it, and in each slot that
    // hears from it.
    void releaseToWorker() const;
    void acquireFromWorker() const;

    QPointer<VAEventedThread> evented;
    QSharedPointer<WorkerThreadList> threadList;
    int lastPercent = -1;
    bool cancelRequested = false;
    int errId = 0;
    QString errMsg;
    int currentWorkerId = 0;
    QSharedPointer<QAtomicInt> cancelFlag;
    QSharedPointer<QAtomicInt> pauseFlag;
    bool pausable = false;
    QSharedPointer<VAWorker> currentWorker;

private:
    void connectThread();
    void disconnectThread();
};

#endif
