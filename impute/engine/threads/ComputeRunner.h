#pragma once

#include <QList>
#include <QObject>

class ComputeWorker;
class QThread;

// Hands the indices of one pass to its workers and gives the results back in
// index order. Lives on the main thread; the workers live on pool threads
// and every call between them is a queued signal, so nothing here is locked
// (each is annotated for ThreadSanitizer, which cannot see Qt's queue).
class ComputeRunner : public QObject {
    Q_OBJECT
public:
    ComputeRunner();
    // Workers of an abandoned pass are ended too.
    ~ComputeRunner() override;

    // Resets the counters and gives each worker, in list order, one index.
    void start(int total);
    void dispatchNext(int workerId);
    // False (after the workers have ended) once every result is taken;
    // otherwise true when the next result in index order is there, waiting
    // in a local event loop for it if need be.
    bool waitForNext();
    int takenCount() const { return m_taken; }
    int workerCount() const { return m_workers.size(); }

    virtual bool hasResult(int index) const = 0;

signals:
    void computeSample(int sampleIdx, int workerId);
    void shutdownWorkers();
    void nextResultArrived();
    void workersGone();

protected:
    // Gives the worker its id, moves it to the thread and connects the
    // runner's requests and shutdown to it.
    void addWorker(ComputeWorker* worker, QThread* thread);
    // Called by each kind's resultsReady slot once the result is stored.
    void resultStored(int index, int workerId);
    // The index of the result to take next; counts it as taken.
    int takeIndex() { return m_taken++; }

private:
    // Ends the workers and waits until each is deleted.
    void shutDown();
    // On the worker's thread: sends it back to this thread, to be deleted
    // there by workerEnded.
    void endWorker(ComputeWorker* worker);
    void workerEnded(ComputeWorker* worker);

    int m_total = 0;
    int m_next = 0;
    int m_taken = 0;
    bool m_shutDown = false;
    int m_liveWorkers = 0;
    QList<ComputeWorker*> m_workers;
};
