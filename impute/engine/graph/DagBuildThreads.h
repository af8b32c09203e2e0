#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Helper threads of one graph build. run() spreads numbered tasks over the
// helpers and the calling thread and returns when all are done; between
// runs the helpers sleep. Tasks write only to their own outputs, so the
// caller can combine them in task order whatever thread ran which.
class DagBuildThreads
{
public:
    // nThreads counts the calling thread: nThreads - 1 helpers are started.
    explicit DagBuildThreads(int nThreads);
    ~DagBuildThreads();

    DagBuildThreads(const DagBuildThreads&) = delete;
    DagBuildThreads& operator=(const DagBuildThreads&) = delete;

    int size() const { return int(m_helpers.size()) + 1; }
    // Calls task(k, thread) for k = 0 .. nTasks - 1, thread being 0 for the
    // caller and 1 .. size() - 1 for the helpers.
    void run(int nTasks, const std::function<void(int task, int thread)>& task);

private:
    void helperLoop(int thread);
    void runTasks(int thread);

    std::vector<std::thread> m_helpers;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    const std::function<void(int, int)>* m_task = nullptr;
    int m_nTasks = 0;
    int m_nextTask = 0;
    int m_finishedTasks = 0;
    bool m_stopping = false;
};
