#ifndef CORE_FRAMEWORK_VAEVENTEDTHREAD_H
#define CORE_FRAMEWORK_VAEVENTEDTHREAD_H

#include <QAtomicInt>
#include <QObject>

class QThread;

// Owns one QThread running an event loop; workers are moved onto it and
// keep it alive until they are destroyed. The object itself lives in the
// thread that created it.
class VAEventedThread : public QObject
{
    Q_OBJECT
public:
    // name is UTF-8 (ASCII names read the same); null gives "VAEvented Worker Thread".
    explicit VAEventedThread(const char* name = nullptr);
    ~VAEventedThread() override;

    QThread* workerThread() const { return worker; }
    bool hasAliveWorkers() const { return aliveWorkers.loadAcquire() > 0; }
    int aliveWorkerCount() const { return aliveWorkers.loadAcquire(); }

    // Brings every evented thread of the process down; run from a thread
    // with an event loop. False when their number stopped falling for more
    // than 2000 ms; those still alive are left running.
    static bool shutdownAll();
    static int liveThreadCount();

signals:
    void cancelAllWorkers();
    void allWorkersComplete(VAEventedThread* self);

public slots:
    // Cancels the workers and stops the thread, now or once the last worker
    // is gone; the object deletes itself after its QThread has finished.
    void shutdown();
    void newAliveWorker(QObject* newWorker);
    void workerDestroyed(QObject* worker);
    void cleanupSelf();

private:
    QThread* worker = nullptr;
    QAtomicInt aliveWorkers;
};

#endif
