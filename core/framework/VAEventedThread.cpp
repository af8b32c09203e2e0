/*
 * Keeps a thread's event loop running for worker objects and ends it once they are gone.
 * newAliveWorker counts a worker in, its destruction counts it out in this object's thread, and at
 * zero allWorkersComplete is emitted. shutdown asks the workers to cancel and leads, at once or
 * through that signal, to cleanupSelf, which quits the thread and has the object deleted. A
 * process-wide list under a mutex lets shutdownAll find the live threads.
 */
#include "core/framework/VAEventedThread.h"

#include "annotations/ThreadHandOff.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QList>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <mutex>

namespace {

// Every evented thread of the process, in order of construction.
struct LiveThreads {
    std::mutex mutex;
    QList<QPointer<VAEventedThread>> threads;
};

LiveThreads& liveThreads()
{
    static LiveThreads live;
    return live;
}

// Returns a copy so that the lock is not held while a caller runs an event loop; the destructor
// takes the same mutex.
QList<QPointer<VAEventedThread>> aliveThreads()
{
    LiveThreads& live = liveThreads();
    std::lock_guard lock(live.mutex);
    QList<QPointer<VAEventedThread>> alive;
    for (const QPointer<VAEventedThread>& thread : live.threads) {
        if (thread)
            alive.append(thread);
    }
    return alive;
}

// One pass waits at most 1500 ms. If no thread ends, the first pass stops short of 2001 ms, and
// shutdownAll gives up after the second, at about 3000 ms.
const int passSliceMs = 1500;
const int giveUpMs = 2001;

} // namespace

VAEventedThread::VAEventedThread(const char* name)
    : QObject(nullptr)
{
    worker = new QThread(this);
    worker->setObjectName(name ? QString::fromUtf8(name) : QStringLiteral("VAEvented Worker Thread"));
    worker->start(QThread::InheritPriority);
    setObjectName(worker->objectName());

    LiveThreads& live = liveThreads();
    std::lock_guard lock(live.mutex);
    live.threads.append(QPointer<VAEventedThread>(this));
}

VAEventedThread::~VAEventedThread()
{
    {
        LiveThreads& live = liveThreads();
        std::lock_guard lock(live.mutex);
        for (int i = live.threads.size() - 1; i >= 0; --i) {
            if (live.threads.at(i).data() == this || live.threads.at(i).isNull())
                live.threads.removeAt(i);
        }
    }
    // Its QThread goes with this object: make sure the thread has ended,
    // also when this object is deleted without a shutdown or while the
    // thread is still returning from its finished() notice.
    worker->quit();
    worker->wait();
}

void VAEventedThread::shutdown()
{
    emit cancelAllWorkers();
    // The count falls in workerDestroyed, which is queued to this object's thread. When shutdown
    // runs there too, the last worker cannot be counted out between this test and the connect.
    if (aliveWorkers.loadAcquire() != 0) {
        connect(this, &VAEventedThread::allWorkersComplete, this, &VAEventedThread::cleanupSelf,
                Qt::UniqueConnection);
        return;
    }
    cleanupSelf();
}

void VAEventedThread::cleanupSelf()
{
    // Connected before quit, so that the finished signal cannot be missed.
    connect(worker, &QThread::finished, this, &QObject::deleteLater, Qt::UniqueConnection);
    worker->quit();
}

void VAEventedThread::newAliveWorker(QObject* newWorker)
{
    aliveWorkers.ref();
    // Made here and freed with the worker, on its thread.
    connect(newWorker, &QObject::destroyed, this, handedOff([this](QObject* gone) { workerDestroyed(gone); }),
            Qt::QueuedConnection);
}

void VAEventedThread::workerDestroyed(QObject*)
{
    // deref returns false when the count reaches zero.
    if (!aliveWorkers.deref())
        emit allWorkersComplete(this);
}

int VAEventedThread::liveThreadCount() { return aliveThreads().size(); }

bool VAEventedThread::shutdownAll()
{
    QElapsedTimer sinceProgress;
    sinceProgress.start();
    // Each thread is asked once; later passes only wait for it.
    QList<QPointer<VAEventedThread>> asked;
    for (;;) {
        const QList<QPointer<VAEventedThread>> alive = aliveThreads();
        if (alive.isEmpty())
            return true;

        // Each pass has its own loop, whose connections go with it. While it runs, it also
        // delivers the queued shutdown calls and deferred deletes of objects living in the calling
        // thread.
        QEventLoop pass;
        for (const QPointer<VAEventedThread>& thread : alive) {
            connect(thread.data(), &QObject::destroyed, &pass, &QEventLoop::quit);
            if (!asked.contains(thread)) {
                asked.append(thread);
                QMetaObject::invokeMethod(thread.data(), "shutdown", Qt::QueuedConnection);
            }
        }
        QTimer::singleShot(passSliceMs, &pass, &QEventLoop::quit);
        pass.exec();

        const int remaining = liveThreadCount();
        if (remaining == 0)
            return true;
        if (remaining < alive.size())
            sinceProgress.restart();
        else if (sinceProgress.elapsed() >= giveUpMs)
            return false;
    }
}
