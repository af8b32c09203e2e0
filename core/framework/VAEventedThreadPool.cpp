/*
 * Hands out event-loop threads and takes them back when their workers are gone. Threads leave from
 * the front of the available list, and threadFinished puts them back at the end or retires them.
 * The list of all threads also holds those handed out.
 */
#include "core/framework/VAEventedThreadPool.h"

#include "core/framework/VAEventedThread.h"

VAEventedThreadPool::VAEventedThreadPool(const QString& name, int count, QObject* parent)
    : QObject(parent)
    , name(name)
{
    for (int i = 0; i < count; ++i)
        addThread();
}

VAEventedThreadPool::~VAEventedThreadPool()
{
    while (!allThreads.isEmpty()) {
        VAEventedThread* thread = allThreads.takeFirst();
        // Disconnected first, since the thread can outlive the pool until its workers are gone and
        // must not call back into it.
        disconnect(thread, nullptr, this, nullptr);
        thread->shutdown();
    }
    availableThreads.clear();
}

void VAEventedThreadPool::addThread()
{
    const QByteArray threadName = QStringLiteral("%1 #%2").arg(name).arg(allThreads.size() + 1).toUtf8();
    auto* thread = new VAEventedThread(threadName.constData());
    connect(thread, &VAEventedThread::allWorkersComplete, this, &VAEventedThreadPool::threadFinished);
    connect(thread, &QObject::destroyed, this, [this, thread] {
        allThreads.removeAll(thread);
        availableThreads.removeAll(thread);
    });
    allThreads.append(thread);
    availableThreads.append(thread);
}

void VAEventedThreadPool::grow(int n)
{
    int c = allThreads.size();
    if (c == n)
        return;
    while (c < n) {
        addThread();
        ++c;
    }
    // Nothing stops here: going from 5 threads to 3 sets surplus to 2, and threadFinished retires
    // two threads as they finish.
    if (c > n)
        surplus = c - n;
}

VAEventedThread* VAEventedThreadPool::takeThread()
{
    if (availableThreads.isEmpty() || allThreads.isEmpty())
        return nullptr;
    return availableThreads.takeFirst();
}

QList<VAEventedThread*> VAEventedThreadPool::takeAvailableThreads()
{
    QList<VAEventedThread*> taken;
    taken.swap(availableThreads);
    return taken;
}

void VAEventedThreadPool::threadFinished(VAEventedThread* thread)
{
    if (!allThreads.contains(thread))
        return;
    // The last thread is kept whatever the surplus says.
    if (allThreads.size() > 1 && surplus > 0) {
        --surplus;
        allThreads.removeAll(thread);
        availableThreads.removeAll(thread);
        thread->shutdown();
        return;
    }
    if (!availableThreads.contains(thread)) {
        availableThreads.append(thread);
        emit threadAvailable();
    }
}
