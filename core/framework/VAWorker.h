#ifndef CORE_FRAMEWORK_VAWORKER_H
#define CORE_FRAMEWORK_VAWORKER_H

#include "core/framework/CancelSignal.h"

#include <QAtomicInt>
#include <QObject>
#include <QSharedPointer>
#include <QString>

class WorkerThreadList;
struct ReaderStats;

// Carries out one job, normally in a VAEventedThread. Its runner talks to it
// only through signals that carry the worker's id; both share the cancel and
// pause flags, which the job polls. A worker deletes itself once its runner
// has let go of it and it has shut down.
class VAWorker : public QObject
{
    Q_OBJECT
public:
    VAWorker();
    ~VAWorker() override;

    int id() const { return workerId; }
    QSharedPointer<QAtomicInt> cancelFlagRef() const { return cancelFlag; }
    QSharedPointer<QAtomicInt> pauseFlagRef() const { return pauseFlag; }
    bool isCanceled() const { return cancelFlag->loadAcquire() != 0; }
    bool isPauseRequested() const { return pauseFlag->loadAcquire() != 0; }
    bool hasShutDown() const { return shutDown; }
    bool isDeleteRequested() const { return deleteRequested; }
    int errorId() const { return errId; }
    QString errorMessage() const { return errMsg; }

    // Runs a local event loop until resumed or canceled (returns at once
    // when no pause is requested or the job is canceled).
    void waitWhilePaused();
    // Emits percentDone for a rise below 100, and for 100 when allowComplete.
    void updatePercentDone(int percent, bool allowComplete = false);
    void setThreadList(QSharedPointer<WorkerThreadList> list);
    // workerCanceled() of this worker, for blocking calls that stop on cancel.
    CancelSignal cancelSignal();
    QSharedPointer<WorkerThreadList> threadListRef() const { return threadList; }
    // A statistics record of the thread list, removed again by shutdown().
    void setReaderStats(ReaderStats* stats) { readerStats = stats; }
    ReaderStats* readerStatsRecord() const { return readerStats; }

signals:
    void percentDone(int percent, int senderWorkerId);
    void errOccurred(int errId, const QString& errMsg, int senderWorkerId);
    void workerShutdown(int senderWorkerId);
    void workerPingRespone(int senderWorkerId);
    void workerCanceled();
    void workerPaused();
    void workerResumed();

public slots:
    virtual void cancel(int workerId);
    virtual void pause(int workerId);
    virtual void resume(int workerId);
    virtual void shutdown();
    virtual void shutdownWithError(int errId, const QString& errMsg);
    void ping(int workerId);
    // Deletes the worker (deleteLater) once it has shut down.
    void deleteWhenReady();
    void resetWorkerState();

protected:
    const int workerId;
    QSharedPointer<QAtomicInt> cancelFlag;
    QSharedPointer<QAtomicInt> pauseFlag;
    int errId = 0;
    QString errMsg;
    int lastPercent = -1;
    QSharedPointer<WorkerThreadList> threadList;
    ReaderStats* readerStats = nullptr;
    bool shutDown = false;
    bool deleteRequested = false;

protected:
    bool event(QEvent* event) override;

private:
    void queueDeleteWhenReady();
};

#endif
