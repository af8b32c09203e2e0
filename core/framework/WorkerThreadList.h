#ifndef CORE_FRAMEWORK_WORKERTHREADLIST_H
#define CORE_FRAMEWORK_WORKERTHREADLIST_H

#include <QAtomicInt>
#include <QList>
#include <QSharedPointer>
#include <QString>

#include <mutex>
#include <shared_mutex>

class QObject;

// Statistics of one reader; created, registered and deleted by a
// VAEventedThreadList, updated by job code.
struct ReaderStats {
    QString name;
    int processedCount = 0;
    int timeMs = 0;
    int waitTimeMs = 0;
    int blockingWorkEmptyBuffer = 0;
    int blockingFillBuffer = 0;
    int blockingFillBufferInFlight = 0;
    int consumedWorkEmptyBuffer = 0;
};

// How a component hands out threads (as QObject*) and keeps statistics of
// its readers.
class WorkerThreadList
{
public:
    virtual ~WorkerThreadList();
    virtual bool isEmpty() const = 0;
    virtual int count() const = 0;
    // Gives a thread to the list, or back to it.
    virtual void append(QObject* thread) = 0;
    virtual void append(const QList<QObject*>& threads) = 0;
    virtual QObject* at(int index) = 0;
    virtual QObject* takeAt(int index) = 0;
    virtual bool listFlag() const = 0;
    virtual ReaderStats* newReaderStats(const QString& name) = 0;
    virtual void removeReaderStats(ReaderStats* stats) = 0;
};

// A mutex-guarded list of threads (not owned) with owned reader records.
class VAEventedThreadList : public WorkerThreadList
{
public:
    explicit VAEventedThreadList(bool flag = false);
    ~VAEventedThreadList() override;

    bool isEmpty() const override;
    int count() const override;
    void append(QObject* thread) override;
    void append(const QList<QObject*>& threads) override;
    // Null outside 0 .. count-1.
    QObject* at(int index) override;
    QObject* takeAt(int index) override;
    bool listFlag() const override;
    void clear();

    ReaderStats* newReaderStats(const QString& name) override;
    // Deletes stats even when it was not registered here.
    void removeReaderStats(ReaderStats* stats) override;
    QList<ReaderStats*> readerStats() const;

    // Seven exposition lines per reader, one timestamp for all of them.
    QString metricsText() const;

private:
    mutable std::mutex threadsMutex;
    QList<QObject*> threads;
    mutable std::shared_mutex statsLock;
    QList<ReaderStats*> stats;
    bool flag;
};

// A budget of at most `limit` takes at a time on a parent list; takes cycle
// through the parent from `offset`, and the threads stay in the parent.
class SubVAEventedThreadList : public WorkerThreadList
{
public:
    SubVAEventedThreadList(QSharedPointer<WorkerThreadList> parent, int limit, int offset);

    bool isEmpty() const override;
    int count() const override;
    void append(QObject* thread) override;
    void append(const QList<QObject*>& threads) override;
    QObject* at(int index) override;
    QObject* takeAt(int index) override;
    bool listFlag() const override;
    ReaderStats* newReaderStats(const QString& name) override;
    void removeReaderStats(ReaderStats* stats) override;

    int takenCount() const { return taken.loadAcquire(); }

private:
    QObject* take();

    int offset;
    int limit;
    QAtomicInt taken;
    QSharedPointer<WorkerThreadList> parent;
};

// One thread of a parent list, pinned by index: handed out once, available
// again when it is appended back.
class SingleThreadList : public WorkerThreadList
{
public:
    SingleThreadList(QSharedPointer<WorkerThreadList> parent, int index);

    bool isEmpty() const override;
    int count() const override;
    void append(QObject* thread) override;
    void append(const QList<QObject*>& threads) override;
    QObject* at(int index) override;
    QObject* takeAt(int index) override;
    bool listFlag() const override;
    ReaderStats* newReaderStats(const QString& name) override;
    void removeReaderStats(ReaderStats* stats) override;

private:
    // The parent's thread at index, or null while the parent is empty.
    QObject* pinned(int index) const;

    QSharedPointer<WorkerThreadList> parent;
    QAtomicInt current;
    int home;
};

#endif
