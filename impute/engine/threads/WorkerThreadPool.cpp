#include "impute/engine/threads/WorkerThreadPool.h"

#include <QCoreApplication>
#include <QList>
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
    for (QThread* thread : threads)
        thread->quit();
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
