#pragma once

#include "annotations/ThreadHandOff.h"
#include "impute/engine/threads/ComputeRunner.h"
#include "impute/engine/threads/WorkerThreadPool.h"
#include "impute/io/host/ControlLines.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <utility>

// The runner of a pass whose result for an index is a QList<Result>: the
// sampled pairs of a sample or family, or a sample's two haplotypes' allele
// probabilities. The results wait here, on the main thread, until they are
// taken in index order.
template <class Result>
class PassRunner : public ComputeRunner {
public:
    // The worker's resultsReady(int, int, QList<Result>) reaches resultsReady
    // queued, on the runner's thread.
    template <class Worker>
    void addWorker(Worker* worker, QThread* thread)
    {
        ComputeRunner::addWorker(worker, thread);
        // Posted from the worker's thread inside a handed-off call rather than
        // as a queued argument, whose copy Qt makes where TSan cannot order it.
        connect(worker, &Worker::resultsReady, worker,
                handedOff([this](int sampleIdx, int workerId, QList<Result> result) {
                    QMetaObject::invokeMethod(this, handedOff([this, sampleIdx, workerId, result = std::move(result)]() mutable {
                        resultsReady(sampleIdx, workerId, std::move(result));
                    }), Qt::QueuedConnection);
                }),
                Qt::DirectConnection);
    }

    bool hasResult(int index) const override { return m_results.contains(index); }
    // The result of the next index in order; call after waitForNext.
    QList<Result> takeNext() { return m_results.take(takeIndex()); }

    void resultsReady(int sampleIdx, int workerId, QList<Result> result)
    {
        m_results.insert(sampleIdx, std::move(result));
        resultStored(sampleIdx, workerId);
    }

private:
    QHash<int, QList<Result>> m_results;
};

// One pass over `count` indices with one worker per pool thread, at least
// one (a pass without workers would wait for ever). newWorker(k) builds
// worker k on the main thread, in pool order; take(result) gets each result
// in index order, and the progress line "<progress> <taken> of <count>..."
// follows it.
template <class Result, class NewWorker, class Take>
void runPass(int nThreads, int count, const QString& progress, NewWorker newWorker, Take take)
{
    const int nWorkers = qMax(1, nThreads);
    WorkerThreadPool::topUp(nWorkers);
    PassRunner<Result> runner;
    for (int k = 0; k < nWorkers; ++k)
        runner.addWorker(newWorker(k), WorkerThreadPool::thread(k));
    runner.start(count);
    while (runner.waitForNext()) {
        take(runner.takeNext());
        const QString line = progress + QStringLiteral(" %1 of %2...").arg(runner.takenCount()).arg(count);
        writeProgressLine(line.toLocal8Bit().constData());
    }
}
