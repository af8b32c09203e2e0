#include "impute/engine/threads/WorkerThreadPool.h"

#include "annotations/ThreadHandOff.h"

#include <QCoreApplication>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QThread>

namespace {

// Never destroyed: the threads may outlive static destruction.
QList<QThread*>& poolThreads()
{
    static QList<QThread*>* threads = new QList<QThread*>;
    return *threads;
}

// Parked threads must not be running their event loops while the
// application object and Qt's globals go away: end them first, so a normal
// exit is clean whatever the threads last did.
void stopPoolThreads()
{
    QList<QThread*>& threads = poolThreads();
    // quit() would end a loop before the calls already queued to it, such as
    // a runner's last shutdown of its workers, which would then never delete
    // themselves; a quit queued behind those calls lets them run first.
    for (QThread* thread : threads) {
        QObject* last = new QObject;
        last->moveToThread(thread);
        QMetaObject::invokeMethod(
            last,
            handedOff([last, thread]() {
                last->deleteLater();
                thread->quit();
            }),
            Qt::QueuedConnection);
    }
    for (QThread* thread : threads) {
        thread->wait();
        delete thread;
    }
    threads.clear();
}

}  // namespace

void WorkerThreadPool::topUp(int n)
{
    QList<QThread*>& threads = poolThreads();
    static bool stopRegistered = false;
    if (!stopRegistered && n > 0) {
        qAddPostRoutine(stopPoolThreads);
        stopRegistered = true;
    }
    while (threads.size() < n) {
        auto* thread = new QThread;
        thread->setObjectName(QStringLiteral("Imputation Worker Thread"));
        thread->start(QThread::InheritPriority);
        threads.append(thread);
    }
}

int WorkerThreadPool::size()
{
    return poolThreads().size();
}

QThread* WorkerThreadPool::thread(int k)
{
    return poolThreads().value(k, nullptr);
}
