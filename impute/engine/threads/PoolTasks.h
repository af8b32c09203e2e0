#pragma once

#include <functional>

// Spreads numbered tasks of a main-thread step over the idle pool threads
// and the calling thread. Tasks write only to their own outputs, so the
// caller can combine them in task order whatever thread ran which: the
// result does not depend on the thread count.
class PoolTasks {
public:
    // Calls task(k) for k = 0 .. nTasks - 1 on the caller and on up to
    // nThreads - 1 pool threads; returns when every task has returned.
    // Main thread only, and not while a pass has work queued on the pool.
    static void run(int nThreads, int nTasks, const std::function<void(int task)>& task);

    // Splits n items into about `perThread` ranges per thread, at least
    // `minItems` items each: [first, end) of range k is
    // [n * k / count, n * (k + 1) / count).
    static int rangeCount(int n, int nThreads, int minItems, int perThread = 4);
    static int rangeBegin(int n, int count, int k) { return int((long long)n * k / count); }
};
