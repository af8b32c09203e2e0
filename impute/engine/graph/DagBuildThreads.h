#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

// Helper threads of one graph build. run() spreads numbered tasks over the
// helpers and the calling thread and returns when all are done. Tasks write
// only to their own outputs, so the caller can combine them in task order
// whatever thread ran which.
//
// A build hands over batches of a few tens of microseconds, tens of
// thousands of times. An idle helper spins only briefly (a batch that
// follows at once, as the re-judgements of a merge do, is taken without a
// wake-up) and then sleeps on a futex word: the serial parts of a build
// (merges, level making) would otherwise keep every helper's core busy for
// nothing, which on a loaded machine also takes the core from other work.
// Posting a batch wakes the sleepers with one system call; the caller takes
// tasks itself, so a helper that wakes late only finds fewer tasks left.
// Tasks are claimed with one atomic word, no lock.
class DagBuildThreads
{
public:
    // How long an idle helper spins before it sleeps.
    static constexpr int defaultSpinMicroseconds = 20;

    // nThreads counts the calling thread: nThreads - 1 helpers are started.
    explicit DagBuildThreads(int nThreads, int spinMicroseconds = defaultSpinMicroseconds);
    ~DagBuildThreads();

    DagBuildThreads(const DagBuildThreads&) = delete;
    DagBuildThreads& operator=(const DagBuildThreads&) = delete;

    int size() const { return int(m_helpers.size()) + 1; }
    // Calls task(k, thread) for k = 0 .. nTasks - 1, thread being 0 for the
    // caller and 1 .. size() - 1 for the helpers; returns when every task
    // has returned. The caller takes tasks too, so the batch never waits for
    // a helper to wake. One run at a time; at most maxTasks tasks a run.
    void run(int nTasks, const std::function<void(int task, int thread)>& task);

    static constexpr int maxTasks = 0xffff;

private:
    // The claim word: batch number (32 bits), task count (16) and next
    // task to claim (16).
    static std::uint64_t claimWord(std::uint32_t batch, int nTasks, int next)
    {
        return (std::uint64_t(batch) << 32) | (std::uint64_t(nTasks) << 16) | std::uint64_t(next);
    }
    static std::uint32_t batchOf(std::uint64_t word) { return std::uint32_t(word >> 32); }
    static int tasksOf(std::uint64_t word) { return int((word >> 16) & 0xffff); }
    static int nextOf(std::uint64_t word) { return int(word & 0xffff); }

    void helperLoop(int thread);
    // Claims and runs tasks of the current batch until none is left.
    void runTasks(int thread);
    // Sleeps until a batch other than `batch` is posted or the threads stop.
    void sleepUntilAfter(std::uint32_t batch);

    std::vector<std::thread> m_helpers;
    const int m_spinMicroseconds;
    alignas(64) std::atomic<std::uint64_t> m_claim{0};
    alignas(64) std::atomic<int> m_finished{0};
    std::atomic<const std::function<void(int, int)>*> m_task{nullptr};
    std::uint32_t m_batch = 0;  // written by the caller only
    alignas(64) std::atomic<int> m_sleepers{0};
    // The futex word the helpers sleep on: the batch number (low 32 bits of
    // the claim word's batch), or changed when the threads stop.
    std::atomic<int> m_posted{0};
    std::atomic<bool> m_stopping{false};
};

// Whether splitting batches of judgements over the threads pays, from the
// wall time per traversal visit of the batches that could be split, run
// split and whole. It is a matter of speed only: the judgements are the
// same either way. Splitting is judged over runs of consecutive split
// batches, the first ones left out: helpers that have slept wake late and
// find the rows they read in other cores' caches. Where it does not pay, as
// on a machine with no idle core, batches run whole for a while (longer
// each time) and the helpers fall asleep.
class DagSplitPayoff
{
public:
    // Split batches judged together, and how many of them are left out.
    static constexpr int runLength = 16;
    static constexpr int warmUpBatches = 2;
    // Whole batches measured before the first split, and the least and
    // most whole batches between runs of split ones.
    static constexpr int wholeBatchesFirst = 4;
    static constexpr int leastPause = 16;
    static constexpr int mostPause = 16384;

    // The load outlives a build: given lastPause, the payoff starts with the
    // pause it holds, and keeps it up to date for the next payoff.
    explicit DagSplitPayoff(std::atomic<int>* lastPause = nullptr);

    // Whether the next batch that could be split should be.
    bool shouldSplit();
    // Counts a batch that could be split, run split or whole.
    void record(bool split, double visits, double seconds);

private:
    double m_wholeSecondsPerVisit = 0.0;
    int m_wholeBatches = 0;
    // The current run of split batches.
    int m_runBatches = 0;
    double m_runVisits = 0.0;
    double m_runSeconds = 0.0;
    // Whole batches left before the next run, and the pause after the next
    // run that does not pay.
    int m_pause = 0;
    int m_nextPause = leastPause;
    std::atomic<int>* m_lastPause;
};
