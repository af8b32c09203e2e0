/*
 * Exercises the runner that spreads the indices of a pass over workers and hands the results back
 * in index order. Some tests play the workers themselves and deliver results by hand, which fixes
 * the arrival order; others run real workers on the shared thread pool with uneven delays. A pass
 * goes from adding workers through start to alternating waitForNext and takeNext until the wait
 * returns false. Workers are allocated here but released through the runner, so global counters
 * check that none is left behind and that no computation ran outside the pool.
 */
#include "impute/engine/samplers/BaumWorker.h"
#include "impute/engine/threads/PassRunner.h"
#include "impute/engine/threads/WorkerThreadPool.h"
#include "impute/io/host/ControlLines.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <utility>
#include <vector>

namespace {

// The result for index i is i + 1 default pairs, so the collector can tell
// which index a result belongs to.
QList<HapPair> resultFor(int index)
{
    QList<HapPair> result;
    for (int i = 0; i <= index; ++i)
        result.append(HapPair());
    return result;
}

// Atomic because workers are created on the main thread while their computations, and possibly
// their destruction, take place on pool threads.
std::atomic<int> workersAlive{0};
std::atomic<int> offPoolComputations{0};

class EchoWorker : public BaumWorker {
public:
    explicit EchoWorker(int delayMs = 0) : m_delayMs(delayMs) { ++workersAlive; }
    ~EchoWorker() override { --workersAlive; }

protected:
    QList<HapPair> sampleIndex(int index) override
    {
        if (QThread::currentThread()->objectName() != QLatin1String("Imputation Worker Thread"))
            ++offPoolComputations;
        // The delay varies with the index so that neighbours finish out of order: with delayMs 3,
        // indices 0 to 4 sleep 3, 0, 2, 4 and 1 ms.
        if (m_delayMs > 0)
            QThread::msleep(ulong((index * 7 + m_delayMs) % 5));
        return resultFor(index);
    }

private:
    int m_delayMs;
};

// Records the requests addressed to it and computes nothing.
class RecordingWorker : public BaumWorker {
public:
    explicit RecordingWorker(std::vector<std::pair<int, int>>* requests) : m_requests(requests) {}
    void computeSample(int single, int workerId) override
    {
        // Each request reaches every worker, so the override has to filter by id as the base class
        // does. No result is sent back, which leaves the deliveries to the test.
        if (isAddressed(workerId))
            m_requests->emplace_back(single, workerId);
    }

protected:
    QList<HapPair> sampleIndex(int) override { return {}; }

private:
    std::vector<std::pair<int, int>>* m_requests;
};

// Posts the result instead of delivering it directly, so it arrives only once the runner waits and
// events are processed. Posted results arrive in the order of these calls.
void deliverLater(PassRunner<HapPair>* runner, int index)
{
    QMetaObject::invokeMethod(
        runner, [runner, index] { runner->resultsReady(index, 0, resultFor(index)); },
        Qt::QueuedConnection);
}

// Runs one pass over the pool and returns the result sizes in taken order.
std::vector<int> runPass(int nThreads, int total, int delayMs)
{
    // The pool must hold nThreads threads before thread(k) is asked for them.
    WorkerThreadPool::topUp(nThreads);
    PassRunner<HapPair> runner;
    for (int k = 0; k < nThreads; ++k)
        runner.addWorker(new EchoWorker(delayMs), WorkerThreadPool::thread(k));
    runner.start(total);
    std::vector<int> sizes;
    while (runner.waitForNext()) {
        sizes.push_back(runner.takeNext().size());
        EXPECT_EQ(runner.takenCount(), int(sizes.size()));
    }
    return sizes;
}

// Worker destruction can lag behind the end of a pass, so this processes events until the count
// drops to zero or ten seconds have passed. It reports no failure itself; the caller checks the
// counter afterwards.
void waitForWorkersGone()
{
    QElapsedTimer timer;
    timer.start();
    while (workersAlive.load() > 0 && timer.elapsed() < 10000) {
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
}

std::vector<int> expectedSizes(int total)
{
    std::vector<int> sizes;
    for (int i = 0; i < total; ++i)
        sizes.push_back(i + 1);
    return sizes;
}

}  // namespace

TEST(ComputeRunnerTest, ResultsAreTakenInIndexOrderWhateverTheArrivalOrder)
{
    PassRunner<HapPair> runner;
    int arrivals = 0;
    QObject::connect(&runner, &ComputeRunner::nextResultArrived, [&] { ++arrivals; });
    // No worker is added, so the three results can come only from deliverLater.
    runner.start(3);

    deliverLater(&runner, 2);
    deliverLater(&runner, 0);
    ASSERT_TRUE(runner.waitForNext());
    EXPECT_EQ(runner.takeNext().size(), 1);
    EXPECT_EQ(arrivals, 1);  // for 0; the earlier 2 was not awaited

    deliverLater(&runner, 1);
    ASSERT_TRUE(runner.waitForNext());
    EXPECT_EQ(runner.takeNext().size(), 2);
    EXPECT_EQ(arrivals, 2);  // 1 arrived while it was the one awaited

    ASSERT_TRUE(runner.waitForNext());  // 2 is already stored
    EXPECT_EQ(runner.takeNext().size(), 3);
    EXPECT_EQ(arrivals, 2);
    EXPECT_FALSE(runner.waitForNext());
    EXPECT_EQ(runner.takenCount(), 3);
}

TEST(ComputeRunnerTest, EachDeliveringWorkerIsGivenTheNextUndispatchedIndex)
{
    // Declared before the runner so that it outlives the workers, which hold a plain pointer to
    // it.
    std::vector<std::pair<int, int>> requests;
    PassRunner<HapPair> runner;
    // On the main thread the requests arrive directly.
    runner.addWorker(new RecordingWorker(&requests), QThread::currentThread());
    runner.addWorker(new RecordingWorker(&requests), QThread::currentThread());
    runner.addWorker(new RecordingWorker(&requests), QThread::currentThread());
    runner.start(4);
    EXPECT_EQ(requests, (std::vector<std::pair<int, int>>{{0, 0}, {1, 1}, {2, 2}}));

    // Worker 1 delivers first and so receives index 3, the last one. Workers 2 and 0 deliver after
    // that and get nothing, which leaves the list at four requests.
    runner.resultsReady(1, 1, resultFor(1));
    runner.resultsReady(2, 2, resultFor(2));  // nothing left to hand out
    runner.resultsReady(0, 0, resultFor(0));
    EXPECT_EQ(requests, (std::vector<std::pair<int, int>>{{0, 0}, {1, 1}, {2, 2}, {3, 1}}));

    int shutdowns = 0;
    QObject::connect(&runner, &ComputeRunner::shutdownWorkers, [&] { ++shutdowns; });
    runner.resultsReady(3, 1, resultFor(3));
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(runner.waitForNext());
        EXPECT_EQ(runner.takeNext().size(), i + 1);
    }
    EXPECT_FALSE(runner.waitForNext());
    EXPECT_EQ(shutdowns, 1);
    // Deferred deletions on this thread wait for an event loop, and the test runs none at this
    // point, so they are carried out explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(ComputeRunnerTest, WorkersAnswerOnlyRequestsAddressedToThem)
{
    EchoWorker worker;
    int results = 0;
    QObject::connect(&worker, &BaumWorker::resultsReady, [&] { ++results; });
    worker.setWorkerId(1);
    worker.computeSample(0, 0);
    EXPECT_EQ(results, 0);
    worker.computeSample(0, 1);
    EXPECT_EQ(results, 1);
    worker.setWorkerId(-1);  // as after shutdown
    // A worker without a valid id must ignore even a request that carries the same -1, or a
    // released worker could still answer.
    worker.computeSample(0, -1);
    EXPECT_EQ(results, 1);
}

TEST(ComputeRunnerTest, PassWithoutIndicesEndsAtOnceAndReleasesItsWorkers)
{
    WorkerThreadPool::topUp(2);
    PassRunner<HapPair> runner;
    int shutdowns = 0;
    QObject::connect(&runner, &ComputeRunner::shutdownWorkers, [&] { ++shutdowns; });
    runner.addWorker(new EchoWorker, WorkerThreadPool::thread(0));
    runner.addWorker(new EchoWorker, WorkerThreadPool::thread(1));
    runner.start(0);
    EXPECT_FALSE(runner.waitForNext());
    EXPECT_EQ(shutdowns, 1);
    waitForWorkersGone();
    EXPECT_EQ(workersAlive.load(), 0);
}

TEST(ComputeRunnerTest, PoolThreadsAreNamedAndReusedAcrossPasses)
{
    offPoolComputations = 0;
    EXPECT_EQ(runPass(4, 60, 3), expectedSizes(60));
    const int size = WorkerThreadPool::size();
    EXPECT_GE(size, 4);
    QList<QThread*> threads;
    for (int k = 0; k < size; ++k) {
        threads.append(WorkerThreadPool::thread(k));
        EXPECT_EQ(threads.last()->objectName(), QStringLiteral("Imputation Worker Thread"));
        EXPECT_TRUE(threads.last()->isRunning());
    }

    // Four workers share two indices, so two of them are never given work and must still be
    // released.
    EXPECT_EQ(runPass(4, 2, 0), expectedSizes(2));  // surplus workers stay idle
    EXPECT_EQ(runPass(1, 5, 1), expectedSizes(5));
    // A pass with fewer threads does not shrink the pool, and the loop below checks that the
    // thread objects are the same ones as before.
    EXPECT_EQ(WorkerThreadPool::size(), size);
    for (int k = 0; k < size; ++k)
        EXPECT_EQ(WorkerThreadPool::thread(k), threads.at(k));
    EXPECT_EQ(offPoolComputations.load(), 0);
    waitForWorkersGone();
    EXPECT_EQ(workersAlive.load(), 0);
}

namespace {

class FailingWorker : public BaumWorker {
protected:
    QList<HapPair> sampleIndex(int) override
    {
        // Ends the process, so no result has to be returned.
        exitWithError(QStringLiteral("No valid state for the sample"));
    }
};

void runFailingPass()
{
    WorkerThreadPool::topUp(4);
    PassRunner<HapPair> runner;
    for (int k = 0; k < 4; ++k)
        runner.addWorker(new FailingWorker, WorkerThreadPool::thread(k));
    runner.start(8);
    while (runner.waitForNext())
        runner.takeNext();
    // Reached only if the pass ends without the fatal error; exit code 0 then fails the test,
    // which expects 1.
    exit(0);
}

}  // namespace

TEST(ComputeRunnerDeathTest, FatalErrorOnPoolThreadsLeavesOneErrorLine)
{
    // This style starts the test program afresh for the child. A plain fork copies only the
    // calling thread, so pool threads started earlier would be missing there and their workers
    // would never run.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Four workers can fail at nearly the same moment. The pattern is anchored at both ends, so a
    // second error line or any other output on standard error fails the test.
    EXPECT_EXIT(runFailingPass(), ::testing::ExitedWithCode(1),
                "^ERROR\tNo valid state for the sample\n$");
}

namespace {

// Pair `index` over three two-allele markers: haplotype 1 is 1, 0, 0 from
// its first marker, haplotype 2 carries the index's bits.
class ReversedPassWorker : public BaumWorker {
public:
    explicit ReversedPassWorker(const MarkerList& markers) : m_markers(markers) {}

protected:
    QList<HapPair> sampleIndex(int index) override
    {
        return {HapPair(m_markers, SampleSet(), index, {1, 0, 0},
                        {index & 1, (index >> 1) & 1, (index >> 2) & 1})};
    }

private:
    MarkerList m_markers;
};

}  // namespace

TEST(ComputeRunnerTest, WorkersOfAReversedPassReturnPairsInForwardMarkerOrder)
{
    QList<Marker> list;
    for (int m = 0; m < 3; ++m) {
        Marker marker;
        marker.setPosition(0, 100 + m, QByteArray());
        marker.addAllele("A");
        marker.addAllele("C");
        list.append(marker);
    }
    const MarkerList forward(list);
    // The same markers from last to first, at positions 102, 101 and 100. The workers build their
    // pairs in this order.
    const MarkerList reversed = MarkerList::oriented(forward, true);
    WorkerThreadPool::topUp(2);
    PassRunner<HapPair> runner;
    for (int k = 0; k < 2; ++k) {
        auto* worker = new ReversedPassWorker(reversed);
        // Set before the worker is handed to its thread, so it is in place when the first request
        // arrives.
        worker->setReversed(true);
        runner.addWorker(worker, WorkerThreadPool::thread(k));
    }
    runner.start(6);
    for (int index = 0; runner.waitForNext(); ++index) {
        const QList<HapPair> result = runner.takeNext();
        ASSERT_EQ(result.size(), 1);
        const HapPair& pair = result.first();
        EXPECT_EQ(pair.markers().marker(0).position(), 100);
        // The lone 1 sits at the first reversed marker, position 102, and must end up last. For
        // haplotype 2, index 3 is built as 1, 1, 0 and comes back as 0, 1, 1, which also shows
        // that the results are taken in index order.
        EXPECT_EQ(QList<int>({pair.allele1(0), pair.allele1(1), pair.allele1(2)}),
                  QList<int>({0, 0, 1}));
        EXPECT_EQ(QList<int>({pair.allele2(0), pair.allele2(1), pair.allele2(2)}),
                  QList<int>({(index >> 2) & 1, (index >> 1) & 1, index & 1}));
    }
}
