#ifndef CORE_FRAMEWORK_VAEVENTEDTHREADPOOL_H
#define CORE_FRAMEWORK_VAEVENTEDTHREADPOOL_H

#include <QList>
#include <QObject>
#include <QString>

class VAEventedThread;

// A named pool of evented threads ("<name> #1", "<name> #2", ...). A thread
// handed out comes back when all of its workers are gone, or is retired
// then while the pool has a surplus. Threads are deleted only by their own
// shutdown.
class VAEventedThreadPool : public QObject
{
    Q_OBJECT
public:
    VAEventedThreadPool(const QString& name, int count, QObject* parent = nullptr);
    ~VAEventedThreadPool() override;

    void addThread();
    // Adds threads up to n, or marks the ones above n for retirement.
    void grow(int n);
    VAEventedThread* takeThread();
    QList<VAEventedThread*> takeAvailableThreads();

    QList<VAEventedThread*> threads() const { return allThreads; }
    QList<VAEventedThread*> available() const { return availableThreads; }
    int surplusCount() const { return surplus; }
    QString poolName() const { return name; }

signals:
    void threadAvailable();

public slots:
    void threadFinished(VAEventedThread* thread);

private:
    QList<VAEventedThread*> allThreads;
    QList<VAEventedThread*> availableThreads;
    QString name;
    int surplus = 0;
};

#endif
