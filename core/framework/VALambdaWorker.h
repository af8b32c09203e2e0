#ifndef CORE_FRAMEWORK_VALAMBDAWORKER_H
#define CORE_FRAMEWORK_VALAMBDAWORKER_H

#include "core/framework/VAWorker.h"
#include "core/framework/VAWorkerRunner.h"

#include <QMetaType>
#include <QVariant>

#include <functional>

// Runs a function object as the job and delivers its result or error text.
class VALambdaWorker : public VAWorker
{
    Q_OBJECT
public:
    // (error text, result, status callback, percent callback, is-canceled
    // callback) -> success.
    using Work = std::function<bool(QString& errMsg, QVariant& result,
                                    std::function<void(const QString&)> status,
                                    std::function<void(int)> percent,
                                    std::function<bool()> isCanceled)>;

    // Registers Work for queued calls; safe to call any number of times.
    static void registerWorkType();

signals:
    void workComplete(int workerId, const QVariant& result);
    void workStatus(const QString& message, int workerId);

public slots:
    void startJob(VALambdaWorker::Work work);
};

Q_DECLARE_METATYPE(VALambdaWorker::Work)

class VALambdaRunner : public VAWorkerRunner
{
    Q_OBJECT
public:
    explicit VALambdaRunner(VAEventedThread* thread = nullptr, QObject* parent = nullptr);

    bool isRunning() const override;
    // Starts work on a new worker: queued on the live thread (returns at
    // once), else run to its end before returning. False when the job could
    // not be started.
    bool start(VALambdaWorker::Work work);

    bool hasResults() const { return resultsReceived; }
    QVariant lastResults() const { return results; }

signals:
    void resultsComplete(const QVariant& results, const QString& errMsg);
    void statusUpdate(const QString& status);

public slots:
    void workerCompleted(int workerId, const QVariant& results);
    void workerCleanup();
    void updateWorkerStatus(const QString& status, int workerId);

private:
    bool resultsReceived = false;
    QVariant results;
};

#endif
