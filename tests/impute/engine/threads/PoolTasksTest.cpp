/*
 * Runs numbered tasks on a pool and splits item counts into ranges. The first test counts how
 * often each task index runs and collects the threads that ran them. The second walks the range
 * boundaries and checks that neighbouring ranges join up without gaps.
 */
#include "impute/engine/threads/PoolTasks.h"

#include <QSet>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

TEST(PoolTasksTest, EveryTaskRunsOnceAndThePoolTakesPart)
{
    for (int nThreads : {1, 4}) {
        for (int nTasks : {0, 1, 3, 200}) {
            // One counter per task index, atomic because tasks may run on different threads. The
            // QSet has no such protection, so the tasks insert under the mutex.
            std::vector<std::atomic<int>> runs(static_cast<size_t>(nTasks));
            std::mutex mutex;
            QSet<QThread*> threads;
            PoolTasks::run(nThreads, nTasks, [&](int k) {
                ++runs[size_t(k)];
                // Long enough that the helpers wake before the caller is done.
                QThread::usleep(200);
                std::lock_guard<std::mutex> lock(mutex);
                threads.insert(QThread::currentThread());
            });
            for (int k = 0; k < nTasks; ++k)
                EXPECT_EQ(runs[size_t(k)].load(), 1) << nThreads << " threads, task " << k;
            // There are never more threads than tasks: 4 threads with 3 tasks give at most 3. The
            // inner qMax keeps the bound at 1 when there are no tasks.
            EXPECT_LE(threads.size(), qMin(nThreads, qMax(1, nTasks)));
            if (nThreads == 1 || nTasks <= 1)
                EXPECT_LE(threads.size(), 1);
            if (nThreads == 4 && nTasks == 200)
                EXPECT_GT(threads.size(), 1);
        }
    }
}

TEST(PoolTasksTest, RangesCoverTheItemsInOrder)
{
    struct Case {
        int n, nThreads, minItems, expectedCount;
    };
    // 100 items with a minimum of 16 give 100 / 16 = 6 ranges, below the cap of 4 * 4 = 16 that
    // 10000 items reach.
    const Case cases[] = {
        {0, 4, 16, 0},     // nothing to split
        {10, 4, 16, 1},    // fewer items than one range's minimum
        {100, 4, 16, 6},   // limited by the minimum size
        {10000, 4, 16, 16},  // four ranges per thread
        {7, 1, 1, 4},
    };
    for (const Case& c : cases) {
        const int count = PoolTasks::rangeCount(c.n, c.nThreads, c.minItems);
        EXPECT_EQ(count, c.expectedCount) << c.n;
        int covered = 0;
        for (int k = 0; k < count; ++k) {
            const int begin = PoolTasks::rangeBegin(c.n, count, k);
            const int end = PoolTasks::rangeBegin(c.n, count, k + 1);
            EXPECT_EQ(begin, covered);
            // Strictly greater, so no range may be empty.
            EXPECT_GT(end, begin);
            covered = end;
        }
        EXPECT_EQ(covered, c.n);
    }
}
