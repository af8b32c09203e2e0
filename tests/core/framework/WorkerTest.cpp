#include "core/framework/VAEventedThread.h"
#include "core/framework/VALambdaWorker.h"
#include "core/framework/VAWorker.h"
#include "core/framework/VAWorkerRunner.h"

#include "tests/core/framework/ThreadTestSupport.h"
#include "tests/support/QtPrinters.h"

#include <QPointer>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>

namespace {

// Exposes how many slots listen to the shutdown notice.
class InspectableRunner : public VALambdaRunner
{
public:
    using VALambdaRunner::VALambdaRunner;
    int shutdownListeners() const { return receivers(SIGNAL(currentWorkerShutdown())); }
};

struct Outcome {
    explicit Outcome(VALambdaRunner& runner)
    {
        QObject::connect(&runner, &VALambdaRunner::resultsComplete,
                         [this](const QVariant& results, const QString& error) {
                             ++completes;
                             value = results;
                             message = error;
                         });
        QObject::connect(&runner, &VAWorkerRunner::errorOccurred, [this] { ++errors; });
        QObject::connect(&runner, &VAWorkerRunner::currentWorkerShutdown, [this] { ++shutdowns; });
        QObject::connect(&runner, &VAWorkerRunner::percentDone,
                         [this](int percent, VAWorkerRunner*) { percents.append(percent); });
    }
    int completes = 0;
    int errors = 0;
    int shutdowns = 0;
    QVariant value;
    QString message;
    QList<int> percents;
};

// Runs until canceled, saying once that it has begun.
VALambdaWorker::Work untilCanceled(std::atomic<bool>* begun)
{
    return [begun](QString&, QVariant&, std::function<void(const QString&)>, std::function<void(int)>,
                   std::function<bool()> isCanceled) {
        begun->store(true);
        while (!isCanceled())
            QThread::msleep(1);
        return false;
    };
}

class Workers : public ::testing::Test
{
protected:
    void TearDown() override
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(VAEventedThread::shutdownAll());
    }
};

} // namespace

// Kept first: the process-wide counter starts here.
TEST_F(Workers, IdsStartAtOneAndAreUnique)
{
    VAWorker first;
    VAWorker second;
    EXPECT_EQ(first.id(), 1);
    EXPECT_EQ(second.id(), 2);
}

TEST_F(Workers, LambdaJobOutcomesWithAndWithoutThread)
{
    for (bool threaded : {false, true}) {
        SCOPED_TRACE(threaded ? "on a thread" : "in the runner's thread");
        VAEventedThread* thread = threaded ? new VAEventedThread : nullptr;
        VALambdaRunner runner(thread);
        Outcome outcome(runner);
        auto finished = [&] { return outcome.shutdowns == 1; };

        // Success: one resultsComplete with the result and an empty error.
        ASSERT_TRUE(runner.start([](QString&, QVariant& result, auto status, auto, auto) {
            status("working");
            result = 42;
            return true;
        }));
        if (!threaded) {
            EXPECT_TRUE(finished()) << "without a thread the job has run when start returns";
        }
        ASSERT_TRUE(waitUntil(finished));
        runEventsFor(5);
        EXPECT_EQ(outcome.completes, 1);
        EXPECT_EQ(outcome.value, QVariant(42));
        EXPECT_TRUE(outcome.message.isEmpty());
        EXPECT_EQ(outcome.errors, 0);
        EXPECT_FALSE(runner.isRunning());

        // Failure without a text of its own.
        outcome.completes = outcome.errors = outcome.shutdowns = 0;
        ASSERT_TRUE(runner.start([](QString&, QVariant&, auto, auto, auto) { return false; }));
        ASSERT_TRUE(waitUntil([&] { return outcome.completes > 0; }));
        EXPECT_EQ(runner.errorId(), 50);
        EXPECT_EQ(outcome.errors, 1);
        EXPECT_EQ(outcome.completes, 1);
        EXPECT_FALSE(outcome.value.isValid());
        EXPECT_EQ(outcome.message, QString("Work function returned false!"));

        // An empty work function fails the same way instead of throwing.
        outcome.completes = 0;
        ASSERT_TRUE(runner.start(VALambdaWorker::Work()));
        ASSERT_TRUE(waitUntil([&] { return outcome.completes > 0; }));
        EXPECT_EQ(runner.errorId(), 50);
        EXPECT_FALSE(outcome.message.isEmpty());

        runner.waitForCurrentWorker();
    }
}

TEST_F(Workers, CanceledJobReportsNoResults)
{
    auto* thread = new VAEventedThread;
    VALambdaRunner runner(thread);
    Outcome outcome(runner);
    std::atomic<bool> begun{false};
    ASSERT_TRUE(runner.start(untilCanceled(&begun)));
    EXPECT_TRUE(runner.isRunning());
    ASSERT_TRUE(waitUntil([&] { return begun.load(); }));
    runner.cancelCurrentWorker();
    EXPECT_FALSE(runner.isRunning());
    ASSERT_TRUE(waitUntil([&] { return outcome.shutdowns == 1; }));
    runEventsFor(5);
    EXPECT_EQ(outcome.completes, 0);
    EXPECT_EQ(outcome.errors, 0);
    runner.waitForCurrentWorker();
    EXPECT_TRUE(waitUntil([&] { return !thread->hasAliveWorkers(); }));
}

TEST_F(Workers, PercentsForwardedOnceEachAndNotAfterCancel)
{
    VALambdaRunner runner;
    Outcome outcome(runner);
    ASSERT_TRUE(runner.start([](QString&, QVariant&, auto, std::function<void(int)> percent, auto) {
        percent(10);
        percent(10);
        percent(20);
        return true;
    }));
    EXPECT_EQ(outcome.percents, QList<int>({10, 20}));

    auto* worker = new VAWorker;
    runner.setupNewWorker(worker);
    runner.percentDoneFromWorker(30, worker->id() + 1000);
    runner.percentDoneFromWorker(40, worker->id());
    runner.cancelCurrentWorker();
    EXPECT_TRUE(worker->isCanceled());
    runner.percentDoneFromWorker(50, worker->id());
    EXPECT_EQ(outcome.percents, QList<int>({10, 20, 40}));
    worker->shutdown();
    runner.waitForCurrentWorker();
}

TEST_F(Workers, WorkerPercentFilter)
{
    VAWorker worker;
    QList<int> emitted;
    QObject::connect(&worker, &VAWorker::percentDone, [&](int percent, int) { emitted.append(percent); });
    worker.updatePercentDone(5);
    worker.updatePercentDone(5);
    worker.updatePercentDone(3);
    worker.updatePercentDone(100, false);
    worker.updatePercentDone(100, true);
    worker.updatePercentDone(120, true);
    EXPECT_EQ(emitted, QList<int>({5}));

    VAWorker complete;
    QObject::connect(&complete, &VAWorker::percentDone, [&](int percent, int) { emitted.append(percent); });
    complete.updatePercentDone(100, true);
    EXPECT_EQ(emitted, QList<int>({5, 100}));
}

TEST_F(Workers, NewWorkerReplacesAndCancelsTheCurrentOne)
{
    VAWorkerRunner runner;
    QList<int> cancelRequests;
    QObject::connect(&runner, &VAWorkerRunner::cancelWorker, [&](int id) { cancelRequests.append(id); });
    QPointer<VAWorker> old = new VAWorker;
    bool oldCanceled = false;
    QObject::connect(old.data(), &VAWorker::workerCanceled, [&] { oldCanceled = true; });
    EXPECT_EQ(runner.setupNewWorker(old), 0);

    auto* replacement = new VAWorker;
    EXPECT_EQ(runner.setupNewWorker(replacement), old->id());
    EXPECT_EQ(cancelRequests, QList<int>({old->id()}));
    EXPECT_TRUE(old->isCanceled());
    EXPECT_TRUE(oldCanceled);
    EXPECT_EQ(runner.currentId(), replacement->id());
    EXPECT_TRUE(runner.isRunning());

    // Released before it shut down, the old worker waits for its shutdown.
    runEventsFor(5);
    ASSERT_FALSE(old.isNull());
    EXPECT_TRUE(old->isDeleteRequested());
    old->shutdown();
    EXPECT_TRUE(waitUntil([&] { return old.isNull(); }));

    // A message of the replaced worker's id is dropped.
    runner.workerShutdown(replacement->id() + 1000);
    EXPECT_EQ(runner.currentId(), replacement->id());
    replacement->shutdown();
    EXPECT_EQ(runner.currentId(), 0);
    runner.waitForCurrentWorker();
}

TEST_F(Workers, PauseResumeAndPing)
{
    auto* thread = new VAEventedThread;
    VAWorkerRunner runner(thread);
    auto* worker = new VAWorker;
    runner.setupNewWorker(worker);
    EXPECT_EQ(worker->thread(), thread->workerThread());
    EXPECT_EQ(thread->aliveWorkerCount(), 1);

    std::atomic<int> paused{0}, resumed{0};
    QObject::connect(worker, &VAWorker::workerPaused, worker, [&] { ++paused; }, Qt::DirectConnection);
    QObject::connect(worker, &VAWorker::workerResumed, worker, [&] { ++resumed; }, Qt::DirectConnection);

    runner.pauseCurrentWorker();
    runner.resumeCurrentWorker();
    runEventsFor(10);
    EXPECT_EQ(paused.load() + resumed.load(), 0) << "not pausable";
    EXPECT_FALSE(runner.isPaused());

    runner.setPausable(true);
    runner.pauseCurrentWorker();
    EXPECT_TRUE(runner.isPaused());
    EXPECT_TRUE(waitUntil([&] { return paused.load() == 1; }));
    runner.resumeCurrentWorker();
    EXPECT_FALSE(runner.isPaused());
    EXPECT_TRUE(waitUntil([&] { return resumed.load() == 1; }));

    EXPECT_GE(runner.pingCurrentWorker(), 0);
    VAWorkerRunner threadless;
    EXPECT_EQ(threadless.pingCurrentWorker(), -1);

    QMetaObject::invokeMethod(worker, "shutdown", Qt::QueuedConnection);
    runner.waitForCurrentWorker();
    EXPECT_TRUE(waitUntil([&] { return !thread->hasAliveWorkers(); }));
}

TEST_F(Workers, PingTimesOutWhileTheJobKeepsItsThreadBusy)
{
    auto* thread = new VAEventedThread;
    VALambdaRunner runner(thread);
    std::atomic<bool> begun{false};
    runner.start(untilCanceled(&begun));
    ASSERT_TRUE(waitUntil([&] { return begun.load(); }));
    EXPECT_EQ(runner.pingCurrentWorker(50), -1);
    runner.cancelCurrentWorker();
}

TEST_F(Workers, WaitForCurrentWorkerLeavesNoConnection)
{
    auto* thread = new VAEventedThread;
    InspectableRunner runner(thread);
    const int listeners = runner.shutdownListeners();
    std::atomic<bool> begun{false};
    runner.start(untilCanceled(&begun));
    ASSERT_TRUE(waitUntil([&] { return begun.load(); }));
    runner.cancelCurrentWorker(); // the worker's shutdown notice is still on its way
    runner.waitForCurrentWorker();
    EXPECT_EQ(runner.shutdownListeners(), listeners);
    EXPECT_TRUE(waitUntil([&] { return !thread->hasAliveWorkers(); }));
}

TEST_F(Workers, DeleteWhenReadyWaitsForShutdown)
{
    QPointer<VAWorker> worker = new VAWorker;
    worker->deleteWhenReady();
    runEventsFor(5);
    ASSERT_FALSE(worker.isNull());
    worker->shutdownWithError(7, "failed");
    EXPECT_EQ(worker->errorId(), 7);
    EXPECT_TRUE(worker->isCanceled());
    EXPECT_TRUE(waitUntil([&] { return worker.isNull(); }));
}

TEST_F(Workers, DestroyedRunnerCancelsItsRunningWorker)
{
    auto* thread = new VAEventedThread;
    auto* runner = new VALambdaRunner(thread);
    std::atomic<bool> begun{false};
    runner->start(untilCanceled(&begun));
    ASSERT_TRUE(waitUntil([&] { return begun.load(); }));
    delete runner;
    EXPECT_TRUE(waitUntil([&] { return !thread->hasAliveWorkers(); }));
}

TEST_F(Workers, ThreadShutdownCancelsBoundRunners)
{
    QPointer<VAEventedThread> thread = new VAEventedThread;
    VALambdaRunner runner(thread);
    Outcome outcome(runner);
    std::atomic<bool> begun{false};
    runner.start(untilCanceled(&begun));
    ASSERT_TRUE(waitUntil([&] { return begun.load(); }));
    thread->shutdown();
    EXPECT_TRUE(runner.isCancelRequested());
    ASSERT_TRUE(waitUntil([&] { return outcome.shutdowns == 1; }));
    runner.waitForCurrentWorker();
    EXPECT_TRUE(waitUntil([&] { return thread.isNull(); }));
    EXPECT_EQ(outcome.completes, 0);
}

TEST_F(Workers, CancelSignalEndsABlockingLoop)
{
    VAWorkerRunner runner;
    auto* worker = new VAWorker;
    runner.setupNewWorker(worker);
    const CancelSignal cancel = worker->cancelSignal();
    EXPECT_TRUE(cancel.isValid());
    EXPECT_STREQ(cancel.signal, "2workerCanceled()");

    QEventLoop blocking;
    cancel.connectTo(&blocking, SLOT(quit()));
    bool timedOut = false;
    QTimer::singleShot(5000, &blocking, [&] {
        timedOut = true;
        blocking.quit();
    });
    QTimer::singleShot(0, &runner, &VAWorkerRunner::cancel);
    blocking.exec();
    EXPECT_FALSE(timedOut);
    worker->shutdown();
    runner.waitForCurrentWorker();
}
