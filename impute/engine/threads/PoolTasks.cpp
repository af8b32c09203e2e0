#include "impute/engine/threads/PoolTasks.h"

#include "annotations/ThreadHandOff.h"
#include "impute/engine/threads/WorkerThreadPool.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

// Shared with the helpers, which may wake only after the caller has done
// every task and returned: they then find nothing to claim.
struct Batch {
    explicit Batch(int n, const std::function<void(int)>& t) : nTasks(n), task(&t) {}

    void runTasks()
    {
        for (int k = next.fetch_add(1); k < nTasks; k = next.fetch_add(1)) {
            (*task)(k);
            if (finished.fetch_add(1) + 1 == nTasks) {
                std::lock_guard<std::mutex> lock(mutex);
                done.notify_one();
            }
        }
    }

    const int nTasks;
    // Valid while a task is unfinished: the caller waits for all of them.
    const std::function<void(int)>* task;
    std::atomic<int> next{0};
    std::atomic<int> finished{0};
    std::mutex mutex;
    std::condition_variable done;
};

}  // namespace

void PoolTasks::run(int nThreads, int nTasks, const std::function<void(int)>& task)
{
    const int nHelpers = qMin(nThreads, nTasks) - 1;
    if (nHelpers <= 0) {
        for (int k = 0; k < nTasks; ++k)
            task(k);
        return;
    }
    WorkerThreadPool::topUp(nHelpers);
    auto batch = std::make_shared<Batch>(nTasks, task);
    handOffRelease(batch.get());
    for (int j = 0; j < nHelpers; ++j) {
        // A context object on the pool thread carries the call into its
        // event loop and goes away after it.
        auto* context = new QObject;
        context->moveToThread(WorkerThreadPool::thread(j));
        QMetaObject::invokeMethod(
            context,
            [context, batch]() {
                handOffAcquire(batch.get());
                batch->runTasks();
                context->deleteLater();
            },
            Qt::QueuedConnection);
    }
    batch->runTasks();
    std::unique_lock<std::mutex> lock(batch->mutex);
    batch->done.wait(lock, [&batch]() { return batch->finished.load() == batch->nTasks; });
}

int PoolTasks::rangeCount(int n, int nThreads, int minItems, int perThread)
{
    if (n <= 0)
        return 0;
    const int byThreads = qMax(1, nThreads) * qMax(1, perThread);
    const int bySize = qMax(1, n / qMax(1, minItems));
    return qMax(1, qMin(byThreads, bySize));
}
