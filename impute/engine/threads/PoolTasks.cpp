#include "impute/engine/threads/PoolTasks.h"

#include "annotations/ThreadHandOff.h"
#include "impute/engine/threads/WorkerThreadPool.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

namespace {

// Shared with the helpers, which may wake only after the caller has done
// every task and returned: they then find nothing to claim.
struct Batch {
    explicit Batch(int n, const std::function<void(int)>& t) : nTasks(n), task(&t) {}
    // The caller or the last helper deletes it; each released it when done.
    ~Batch() { handOffAcquire(this); }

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

// Carries one helper's share of a batch into a pool thread's event loop and
// goes away after it. A plain posted event, not a queued functor: nothing
// the main thread wrote is read on the pool thread before handOffAcquire.
class BatchHelper : public QObject {
public:
    explicit BatchHelper(std::shared_ptr<Batch> batch) : m_batch(std::move(batch)) {}

    bool event(QEvent* event) override
    {
        handOffAcquire(this);
        if (event->type() != QEvent::User)
            return QObject::event(event);
        m_batch->runTasks();
        handOffRelease(m_batch.get());
        m_batch.reset();
        deleteLater();
        return true;
    }

private:
    std::shared_ptr<Batch> m_batch;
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
    for (int j = 0; j < nHelpers; ++j) {
        auto* helper = new BatchHelper(batch);
        helper->moveToThread(WorkerThreadPool::thread(j));
        auto* start = new QEvent(QEvent::User);
        handOffRelease(helper);
        QCoreApplication::postEvent(helper, start);
    }
    batch->runTasks();
    std::unique_lock<std::mutex> lock(batch->mutex);
    batch->done.wait(lock, [&batch]() { return batch->finished.load() == batch->nTasks; });
    handOffRelease(batch.get());
}

int PoolTasks::rangeCount(int n, int nThreads, int minItems, int perThread)
{
    if (n <= 0)
        return 0;
    const int byThreads = qMax(1, nThreads) * qMax(1, perThread);
    const int bySize = qMax(1, n / qMax(1, minItems));
    return qMax(1, qMin(byThreads, bySize));
}
