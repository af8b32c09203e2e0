#include "impute/engine/graph/DagBuildThreads.h"

#include <algorithm>
#include <chrono>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif
#include <climits>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Tells the core that this thread is spinning: it frees resources for
// another hardware thread and costs less power.
inline void spinPause()
{
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#else
    std::this_thread::yield();
#endif
}

using Clock = std::chrono::steady_clock;

// Sleeps while *word holds expected (or until a spurious wake-up).
void futexWait(std::atomic<int>* word, int expected)
{
    syscall(SYS_futex, reinterpret_cast<int*>(word), FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
}

void futexWakeAll(std::atomic<int>* word)
{
    syscall(SYS_futex, reinterpret_cast<int*>(word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

}  // namespace

DagBuildThreads::DagBuildThreads(int nThreads, int spinMicroseconds)
    : m_spinMicroseconds(std::max(0, spinMicroseconds))
{
    for (int t = 1; t < nThreads; ++t)
        m_helpers.emplace_back([this, t]() { helperLoop(t); });
}

DagBuildThreads::~DagBuildThreads()
{
    m_stopping.store(true);
    m_posted.fetch_add(1, std::memory_order_seq_cst);
    futexWakeAll(&m_posted);
    for (std::thread& helper : m_helpers)
        helper.join();
}

void DagBuildThreads::run(int nTasks, const std::function<void(int, int)>& task)
{
    if (m_helpers.empty() || nTasks <= 1) {
        for (int k = 0; k < nTasks; ++k)
            task(k, 0);
        return;
    }
    if (nTasks > maxTasks) {
        for (int first = 0; first < nTasks; first += maxTasks) {
            const int n = std::min(maxTasks, nTasks - first);
            run(n, [&](int k, int thread) { task(first + k, thread); });
        }
        return;
    }
    // The previous batch is finished (every task returned), so no helper
    // touches the count or the task any more until the new word is seen.
    m_finished.store(0, std::memory_order_relaxed);
    m_task.store(&task, std::memory_order_relaxed);
    ++m_batch;
    m_claim.store(claimWord(m_batch, nTasks, 0), std::memory_order_seq_cst);
    m_posted.store(int(m_batch), std::memory_order_seq_cst);
    // Either a helper about to sleep sees the new batch, or it has counted
    // itself a sleeper before this load and is woken here (its futex wait
    // returns at once when the word moved on before it slept).
    if (m_sleepers.load(std::memory_order_seq_cst) > 0)
        futexWakeAll(&m_posted);
    runTasks(0);
    // Only tasks a helper has claimed are left: wait for them, not for
    // helpers that have not woken yet.
    int spins = 0;
    while (m_finished.load(std::memory_order_acquire) < nTasks) {
        if (++spins < 4096)
            spinPause();
        else
            std::this_thread::yield();  // the helper may be waiting for this core
    }
}

void DagBuildThreads::runTasks(int thread)
{
    std::uint64_t word = m_claim.load(std::memory_order_acquire);
    while (nextOf(word) < tasksOf(word)) {
        // Claiming checks the batch too: a word that moved on to another
        // batch is claimed from afresh.
        if (!m_claim.compare_exchange_weak(word, word + 1, std::memory_order_acq_rel,
                                           std::memory_order_acquire))
            continue;
        const int k = nextOf(word);
        (*m_task.load(std::memory_order_relaxed))(k, thread);
        m_finished.fetch_add(1, std::memory_order_release);
        word = m_claim.load(std::memory_order_acquire);
    }
}

void DagBuildThreads::helperLoop(int thread)
{
    const auto spinLimit = std::chrono::microseconds(m_spinMicroseconds);
    while (!m_stopping.load(std::memory_order_relaxed)) {
        runTasks(thread);
        // Idle: spin for a while, then sleep until the next batch.
        const Clock::time_point start = Clock::now();
        for (int spins = 1;; ++spins) {
            const std::uint64_t word = m_claim.load(std::memory_order_acquire);
            if (nextOf(word) < tasksOf(word) || m_stopping.load(std::memory_order_relaxed))
                break;
            spinPause();
            if (spins % 64 == 0 && Clock::now() - start >= spinLimit) {
                sleepUntilAfter(batchOf(word));
                break;
            }
        }
    }
}

void DagBuildThreads::sleepUntilAfter(std::uint32_t batch)
{
    m_sleepers.fetch_add(1, std::memory_order_seq_cst);
    while (!m_stopping.load(std::memory_order_seq_cst)) {
        const int posted = m_posted.load(std::memory_order_seq_cst);
        if (std::uint32_t(posted) != batch)
            break;
        futexWait(&m_posted, posted);
    }
    m_sleepers.fetch_sub(1, std::memory_order_seq_cst);
}

DagSplitPayoff::DagSplitPayoff(std::atomic<int>* lastPause) : m_lastPause(lastPause)
{
    if (m_lastPause)
        m_nextPause = std::min(std::max(m_lastPause->load(std::memory_order_relaxed), leastPause),
                               mostPause);
}

bool DagSplitPayoff::shouldSplit()
{
    if (m_wholeBatches < wholeBatchesFirst)
        return false;
    if (m_pause > 0) {
        --m_pause;
        return false;
    }
    return true;
}

void DagSplitPayoff::record(bool split, double visits, double seconds)
{
    if (visits <= 0.0)
        return;
    if (!split) {
        // Recent batches count most: the machine's load changes.
        const double perVisit = seconds / visits;
        m_wholeSecondsPerVisit = m_wholeBatches == 0
            ? perVisit
            : 0.875 * m_wholeSecondsPerVisit + 0.125 * perVisit;
        ++m_wholeBatches;
        return;
    }
    if (++m_runBatches > warmUpBatches) {
        m_runVisits += visits;
        m_runSeconds += seconds;
    }
    if (m_runBatches < runLength)
        return;
    // Splitting costs hand-overs and the helpers' cache misses: it pays
    // only when it clearly beats one thread.
    if (m_runSeconds > 0.8 * m_wholeSecondsPerVisit * m_runVisits) {
        m_pause = m_nextPause;
        m_nextPause = std::min(2 * m_nextPause, mostPause);
    } else {
        m_nextPause = std::max(m_nextPause / 2, leastPause);
    }
    if (m_lastPause)
        m_lastPause->store(m_nextPause, std::memory_order_relaxed);
    m_runBatches = 0;
    m_runVisits = 0.0;
    m_runSeconds = 0.0;
}
