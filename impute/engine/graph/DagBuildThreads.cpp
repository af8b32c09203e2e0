#include "impute/engine/graph/DagBuildThreads.h"

DagBuildThreads::DagBuildThreads(int nThreads)
{
    for (int t = 1; t < nThreads; ++t)
        m_helpers.emplace_back([this, t]() { helperLoop(t); });
}

DagBuildThreads::~DagBuildThreads()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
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
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_task = &task;
        m_nTasks = nTasks;
        m_nextTask = 0;
        m_finishedTasks = 0;
    }
    m_wake.notify_all();
    runTasks(0);
    // Wait for the tasks, not for the helpers: on a loaded machine a helper
    // may wake only after the caller has done all the work.
    std::unique_lock<std::mutex> lock(m_mutex);
    m_done.wait(lock, [this]() { return m_finishedTasks == m_nTasks; });
    m_task = nullptr;
    m_nTasks = 0;
    m_nextTask = 0;
}

void DagBuildThreads::helperLoop(int thread)
{
    while (true) {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this]() { return m_stopping || m_nextTask < m_nTasks; });
            if (m_stopping)
                return;
        }
        runTasks(thread);
    }
}

void DagBuildThreads::runTasks(int thread)
{
    // Tasks are claimed one at a time under the lock: a task is a chunk of
    // pair judgements, so the lock is cheap next to it.
    std::unique_lock<std::mutex> lock(m_mutex);
    while (m_nextTask < m_nTasks) {
        const int k = m_nextTask++;
        const std::function<void(int, int)>* task = m_task;
        lock.unlock();
        (*task)(k, thread);
        lock.lock();
        if (++m_finishedTasks == m_nTasks)
            m_done.notify_one();
    }
}
