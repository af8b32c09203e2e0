/*
 * Checks the life of worker threads and the lists and pools that hand them out. A VAEventedThread
 * counts its alive workers, and a shutdown asks them to cancel, then waits until the count is zero
 * before the thread object is destroyed. That destruction needs a running event loop, hence the
 * waitUntil() calls. The sub list and the single-thread list draw on a shared parent list, and the
 * pool creates, lends and retires real threads. The live-thread count is shared by the whole
 * process, so each test has to leave it at zero.
 */
#include "core/framework/VAEventedThread.h"
#include "core/framework/VAEventedThreadPool.h"
#include "core/framework/WorkerThreadList.h"

#include "tests/core/framework/ThreadTestSupport.h"
#include "tests/support/QtPrinters.h"

#include <QPointer>
#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>

namespace {

class EventedThreads : public ::testing::Test
{
protected:
    // Fails the test if a thread cannot be shut down, for example because a worker is still alive.
    // Otherwise that thread would spoil the live counts of the next test.
    void TearDown() override { EXPECT_TRUE(VAEventedThread::shutdownAll()); }

    // A stand-in worker living on thread, counted as alive there.
    static QObject* aliveWorkerOn(VAEventedThread* thread)
    {
        auto* worker = new QObject;
        // The worker must have no parent, as Qt does not move objects that have one. After the
        // move its deleteLater() is carried out by the worker thread's event loop.
        worker->moveToThread(thread->workerThread());
        thread->newAliveWorker(worker);
        return worker;
    }
};

// Makes made-up addresses 0x1000, 0x2000 and so on. They serve for comparison and must not be
// dereferenced. The same index gives the same address in each call, so objects(4).last() differs
// from all of objects(3).
QList<QObject*> objects(int n)
{
    QList<QObject*> list;
    for (int i = 0; i < n; ++i)
        list.append(reinterpret_cast<QObject*>(quintptr(0x1000 * (i + 1))));
    return list;
}

} // namespace

TEST_F(EventedThreads, NamesAndShutdownAll)
{
    EXPECT_TRUE(VAEventedThread::shutdownAll()) << "nothing to shut down";
    auto* plain = new VAEventedThread;
    EXPECT_EQ(plain->objectName(), QString("VAEvented Worker Thread"));
    EXPECT_EQ(plain->workerThread()->objectName(), QString("VAEvented Worker Thread"));
    EXPECT_TRUE(plain->workerThread()->isRunning());
    EXPECT_EQ(plain->workerThread()->parent(), plain);

    VAEventedThreadPool pool("Readers", 2);
    ASSERT_EQ(pool.threads().size(), 2);
    EXPECT_EQ(pool.threads().at(0)->objectName(), QString("Readers #1"));
    EXPECT_EQ(pool.threads().at(1)->workerThread()->objectName(), QString("Readers #2"));
    // One plain thread and two from the pool.
    EXPECT_EQ(VAEventedThread::liveThreadCount(), 3);
    VAEventedThreadPool accented("Läufer", 1);
    EXPECT_EQ(accented.threads().at(0)->objectName(), QString("Läufer #1"));

    // Destroys the threads while both pools still exist, so the pools must drop their pointers by
    // themselves.
    EXPECT_TRUE(VAEventedThread::shutdownAll());
    EXPECT_EQ(VAEventedThread::liveThreadCount(), 0);
    EXPECT_TRUE(pool.threads().isEmpty()) << "the pool forgets destroyed threads";
}

TEST_F(EventedThreads, ShutdownWaitsForAliveWorkers)
{
    // QPointer turns null when the object is deleted, which is how the test sees that shutdown()
    // has destroyed the thread.
    QPointer<VAEventedThread> idle = new VAEventedThread("idle");
    idle->shutdown();
    EXPECT_TRUE(waitUntil([&] { return idle.isNull(); }));

    QPointer<VAEventedThread> busy = new VAEventedThread("busy");
    int cancels = 0;
    QObject::connect(busy.data(), &VAEventedThread::cancelAllWorkers, [&] { ++cancels; });
    QObject* first = aliveWorkerOn(busy);
    QObject* second = aliveWorkerOn(busy);
    EXPECT_EQ(busy->aliveWorkerCount(), 2);

    busy->shutdown();
    // The cancel signal arrives during shutdown() itself, without an event loop pass in between.
    EXPECT_EQ(cancels, 1);
    first->deleteLater();
    EXPECT_TRUE(waitUntil([&] { return busy->aliveWorkerCount() == 1; }));
    // Gives a premature shutdown time to show itself. With one of two workers left, the thread has
    // to keep running.
    runEventsFor(20);
    ASSERT_FALSE(busy.isNull());
    EXPECT_TRUE(busy->workerThread()->isRunning());

    second->deleteLater();
    EXPECT_TRUE(waitUntil([&] { return busy.isNull(); }));
}

TEST_F(EventedThreads, ShutdownAllAsksOnceAndGivesUp)
{
    auto* thread = new VAEventedThread("stuck");
    int cancels = 0;
    QObject::connect(thread, &VAEventedThread::cancelAllWorkers, [&] { ++cancels; });
    // This worker ignores the cancel signal, so the first shutdownAll() gives up, returns false
    // and leaves the thread counted as live. Once the worker is deleted, a second call can finish
    // the job.
    QObject* worker = aliveWorkerOn(thread);

    EXPECT_FALSE(VAEventedThread::shutdownAll());
    EXPECT_EQ(cancels, 1) << "a waiting thread is not asked again on every pass";
    EXPECT_EQ(VAEventedThread::liveThreadCount(), 1);

    worker->deleteLater();
    EXPECT_TRUE(VAEventedThread::shutdownAll());
    EXPECT_EQ(VAEventedThread::liveThreadCount(), 0);
}

TEST_F(EventedThreads, ThreadListBoundsAndReaderStats)
{
    VAEventedThreadList list(true);
    EXPECT_TRUE(list.isEmpty());
    EXPECT_TRUE(list.listFlag());
    const QList<QObject*> threads = objects(3);
    list.append(threads.at(0));
    list.append(threads.mid(1));
    EXPECT_EQ(list.count(), 3);
    // An index out of range gives a null pointer in both at() and takeAt(), and nothing is
    // removed.
    EXPECT_EQ(list.at(-1), nullptr);
    EXPECT_EQ(list.at(3), nullptr);
    EXPECT_EQ(list.takeAt(3), nullptr);
    EXPECT_EQ(list.takeAt(-1), nullptr);
    EXPECT_EQ(list.count(), 3);
    // Taking element 1 closes the gap, so the former element 2 is found at 1 afterwards.
    EXPECT_EQ(list.takeAt(1), threads.at(1));
    EXPECT_EQ(list.at(1), threads.at(2));
    list.clear();
    EXPECT_TRUE(list.isEmpty());

    EXPECT_TRUE(list.metricsText().isEmpty());
    ReaderStats* first = list.newReaderStats("chr1");
    // The quotes, the backslash and the line break have to be escaped in the label, or the line
    // would not match the form below.
    ReaderStats* second = list.newReaderStats("a \"quoted\\name\"\nline");
    first->processedCount = 12;
    first->consumedWorkEmptyBuffer = -3;
    second->blockingFillBufferInFlight = 7;

    const QStringList lines = list.metricsText().split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 14);
    // Captures the metric name, the escaped reader label, a value that may be negative, and a time
    // stamp. The stamp must be the same on every line, as one call produces one snapshot.
    const QRegularExpression form("^(worker_[a-z_]+)\\{reader=\"((?:[^\"\\\\\\n]|\\\\.)*)\"\\} (-?\\d+) (\\d+)$");
    QString stamp;
    QStringList names;
    for (const QString& line : lines) {
        const QRegularExpressionMatch m = form.match(line);
        ASSERT_TRUE(m.hasMatch()) << line.toStdString();
        names.append(m.captured(1));
        if (stamp.isEmpty())
            stamp = m.captured(4);
        EXPECT_EQ(m.captured(4), stamp);
    }
    EXPECT_EQ(names.mid(0, 7),
              QStringList({"worker_processed_count", "worker_time_ms", "worker_wait_time_ms",
                           "worker_consumed_work_empty_buffer", "worker_blocking_work_empty_buffer",
                           "worker_blocking_fill_buffer", "worker_blocking_fill_buffer_in_flight"}));
    EXPECT_TRUE(lines.at(0).startsWith("worker_processed_count{reader=\"chr1\"} 12 "));
    EXPECT_TRUE(lines.at(3).startsWith("worker_consumed_work_empty_buffer{reader=\"chr1\"} -3 "));
    EXPECT_TRUE(lines.at(13).startsWith(
        "worker_blocking_fill_buffer_in_flight{reader=\"a \\\"quoted\\\\name\\\"\\nline\"} 7 "));

    // Removing the stats also deletes them, so the pointer must not be used afterwards.
    list.removeReaderStats(first);
    EXPECT_EQ(list.readerStats(), QList<ReaderStats*>({second}));
    list.removeReaderStats(new ReaderStats); // not registered: still deleted
    list.removeReaderStats(nullptr);
    EXPECT_EQ(list.metricsText().count('\n'), 7);
}

TEST_F(EventedThreads, SubListCyclesWithinItsBudget)
{
    auto parent = QSharedPointer<VAEventedThreadList>::create();
    const QList<QObject*> threads = objects(3);
    parent->append(threads);
    // A budget of 2 starting at parent element 1. The element handed out is (start + taken) modulo
    // the parent's size, whatever index the caller passes.
    SubVAEventedThreadList sub(parent, 2, 1);
    EXPECT_EQ(sub.count(), 2);
    EXPECT_EQ(sub.takeAt(0), threads.at(1));
    // at() hands out a thread too and uses up the budget. With one taken, (1 + 1) modulo 3 gives
    // element 2, and the next takeAt() finds nothing left.
    EXPECT_EQ(sub.at(5), threads.at(2));
    EXPECT_EQ(sub.takeAt(0), nullptr);
    EXPECT_EQ(sub.count(), 0);
    EXPECT_TRUE(sub.isEmpty());
    EXPECT_EQ(parent->count(), 3) << "handed-out threads stay in the parent";

    // A returned thread lowers the number taken from 2 to 1. The next one is therefore element 2
    // again, not the thread just returned.
    sub.append(threads.at(1));
    EXPECT_EQ(sub.takenCount(), 1);
    EXPECT_EQ(sub.takeAt(0), threads.at(2)) << "the position follows the number taken";
    sub.append(threads.mid(1));
    EXPECT_EQ(sub.takenCount(), 0);

    ReaderStats* stats = sub.newReaderStats("forwarded");
    EXPECT_EQ(parent->readerStats(), QList<ReaderStats*>({stats}));
    sub.removeReaderStats(stats);
    EXPECT_TRUE(parent->readerStats().isEmpty());

    // The budget of 2 does not matter when the parent has no threads to hand out.
    SubVAEventedThreadList overEmpty(QSharedPointer<VAEventedThreadList>::create(), 2, 0);
    EXPECT_EQ(overEmpty.count(), 0);
    EXPECT_EQ(overEmpty.takeAt(0), nullptr);
}

TEST_F(EventedThreads, SingleThreadListPinsOneThread)
{
    auto parent = QSharedPointer<VAEventedThreadList>::create(true);
    const QList<QObject*> threads = objects(3);
    parent->append(threads);
    SingleThreadList single(parent, 4); // 4 modulo 3 pins element 1
    EXPECT_EQ(single.count(), 1);
    // Unlike in the sub list, at() only looks here, so the takeAt() below still gets the thread.
    // After that both return null until the pinned thread is given back.
    EXPECT_EQ(single.at(0), threads.at(1));
    EXPECT_TRUE(single.listFlag());
    EXPECT_EQ(single.takeAt(0), threads.at(1));
    EXPECT_EQ(single.takeAt(0), nullptr);
    EXPECT_EQ(single.at(0), nullptr);
    EXPECT_TRUE(single.isEmpty());

    single.append(QList<QObject*>{threads.at(1)});
    EXPECT_EQ(single.count(), 1);
    EXPECT_EQ(single.takeAt(0), threads.at(1));

    QObject* other = objects(4).last();
    // The pinned thread is still taken, so passing on a different one leaves this list empty.
    single.append(other);
    EXPECT_EQ(parent->at(3), other) << "any other thread goes to the parent";
    EXPECT_TRUE(single.isEmpty());

    // Over an empty parent nothing is handed out, and nothing divides by zero.
    SingleThreadList overEmpty(QSharedPointer<VAEventedThreadList>::create(), 0);
    EXPECT_TRUE(overEmpty.isEmpty());
    EXPECT_EQ(overEmpty.at(0), nullptr);
    EXPECT_EQ(overEmpty.takeAt(0), nullptr);
}

TEST_F(EventedThreads, PoolGrowsAndRetiresSurplusThreads)
{
    auto* pool = new VAEventedThreadPool("Pool", 2);
    // Growing keeps the first two threads and continues their numbering. Asking for the size
    // already reached changes nothing.
    pool->grow(4);
    ASSERT_EQ(pool->threads().size(), 4);
    EXPECT_EQ(pool->threads().at(3)->objectName(), QString("Pool #4"));
    pool->grow(4);
    EXPECT_EQ(pool->surplusCount(), 0);

    VAEventedThread* first = pool->takeThread();
    EXPECT_EQ(first, pool->threads().at(0));
    QList<VAEventedThread*> rest = pool->takeAvailableThreads();
    EXPECT_EQ(rest.size(), 3);
    EXPECT_EQ(pool->takeThread(), nullptr);

    int available = 0;
    QObject::connect(pool, &VAEventedThreadPool::threadAvailable, [&] { ++available; });
    // A smaller size than the current one marks threads as surplus: four threads minus one wanted
    // leaves 3. None of them is stopped yet, because all are lent out.
    pool->grow(1);
    EXPECT_EQ(pool->surplusCount(), 3);
    // Puts the first thread back in front, so that the threads finish in pool order.
    rest.prepend(first);
    // Emitting the signal by hand plays the part of finished work. The first three threads use up
    // the surplus and are retired, and the fourth becomes available and is announced once.
    for (VAEventedThread* thread : rest)
        emit thread->allWorkersComplete(thread);
    EXPECT_EQ(pool->threads(), QList<VAEventedThread*>({rest.at(3)}));
    EXPECT_EQ(pool->available(), QList<VAEventedThread*>({rest.at(3)}));
    EXPECT_EQ(available, 1);
    emit rest.at(3)->allWorkersComplete(rest.at(3));
    EXPECT_EQ(available, 1) << "an available thread changes nothing";
    EXPECT_TRUE(waitUntil([] { return VAEventedThread::liveThreadCount() == 1; }));

    // Deleting the pool also ends the thread it still holds, again with the help of the event
    // loop.
    delete pool;
    EXPECT_TRUE(waitUntil([] { return VAEventedThread::liveThreadCount() == 0; }));
}
