/*
 * Hands out worker threads from a shared list, either directly or through views that limit what
 * one user may take. The base list guards its threads with a mutex and its statistics records with
 * a shared lock, and it owns the records. One view counts slots against a limit and picks threads
 * round robin from its parent; the other is tied to a single position. Both views leave the
 * threads in the parent and track use in an atomic counter or index, and both pass statistics
 * calls on to the parent.
 */
#include "core/framework/WorkerThreadList.h"

#include <QDateTime>

namespace {

// Label values of the exposition format escape backslash, quote and line feed.
QString escapedLabel(const QString& value)
{
    QString escaped;
    escaped.reserve(value.size());
    for (const QChar c : value) {
        if (c == '\\')
            escaped += QStringLiteral("\\\\");
        else if (c == '"')
            escaped += QStringLiteral("\\\"");
        else if (c == '\n')
            escaped += QStringLiteral("\\n");
        else
            escaped += c;
    }
    return escaped;
}

} // namespace

WorkerThreadList::~WorkerThreadList() = default;

VAEventedThreadList::VAEventedThreadList(bool flag)
    : flag(flag)
{
}

VAEventedThreadList::~VAEventedThreadList()
{
    std::unique_lock lock(statsLock);
    // The list owns its records, so pointers from newReaderStats become invalid here at the
    // latest.
    qDeleteAll(stats);
    stats.clear();
}

bool VAEventedThreadList::isEmpty() const
{
    std::lock_guard lock(threadsMutex);
    return threads.isEmpty();
}

int VAEventedThreadList::count() const
{
    std::lock_guard lock(threadsMutex);
    return threads.size();
}

void VAEventedThreadList::append(QObject* thread)
{
    std::lock_guard lock(threadsMutex);
    threads.append(thread);
}

void VAEventedThreadList::append(const QList<QObject*>& more)
{
    std::lock_guard lock(threadsMutex);
    threads.append(more);
}

QObject* VAEventedThreadList::at(int index)
{
    std::lock_guard lock(threadsMutex);
    // The bounds test shares the lock with the access, because the list may shrink after a caller
    // asked for count(). An index out of range gives null.
    return index >= 0 && index < threads.size() ? threads.at(index) : nullptr;
}

QObject* VAEventedThreadList::takeAt(int index)
{
    std::lock_guard lock(threadsMutex);
    return index >= 0 && index < threads.size() ? threads.takeAt(index) : nullptr;
}

bool VAEventedThreadList::listFlag() const { return flag; }

void VAEventedThreadList::clear()
{
    std::lock_guard lock(threadsMutex);
    threads.clear();
}

ReaderStats* VAEventedThreadList::newReaderStats(const QString& name)
{
    auto* record = new ReaderStats;
    record->name = name;
    std::unique_lock lock(statsLock);
    stats.append(record);
    return record;
}

// Takes a record that came from newReaderStats; the pointer is dead afterwards, also in lists
// readerStats returned earlier.
void VAEventedThreadList::removeReaderStats(ReaderStats* record)
{
    if (!record)
        return;
    {
        // The exclusive lock waits for a running metricsText to finish. Once off the list the
        // record cannot be found by a later one, so the delete can happen outside the lock.
        std::unique_lock lock(statsLock);
        stats.removeOne(record);
    }
    delete record;
}

QList<ReaderStats*> VAEventedThreadList::readerStats() const
{
    std::shared_lock lock(statsLock);
    return stats;
}

QString VAEventedThreadList::metricsText() const
{
    // Read once, so every line of one report carries the same time.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QString text;
    std::shared_lock lock(statsLock);
    for (const ReaderStats* record : stats) {
        // A record named a with 5 processed items yields worker_processed_count{reader="a"} 5,
        // followed by the time in milliseconds.
        const QString labels = QStringLiteral("{reader=\"%1\"} ").arg(escapedLabel(record->name));
        const QPair<const char*, int> lines[] = {
            {"worker_processed_count", record->processedCount},
            {"worker_time_ms", record->timeMs},
            {"worker_wait_time_ms", record->waitTimeMs},
            {"worker_consumed_work_empty_buffer", record->consumedWorkEmptyBuffer},
            {"worker_blocking_work_empty_buffer", record->blockingWorkEmptyBuffer},
            {"worker_blocking_fill_buffer", record->blockingFillBuffer},
            {"worker_blocking_fill_buffer_in_flight", record->blockingFillBufferInFlight},
        };
        for (const auto& line : lines) {
            text += QLatin1String(line.first) + labels + QString::number(line.second) + ' '
                    + QString::number(now) + '\n';
        }
    }
    return text;
}

SubVAEventedThreadList::SubVAEventedThreadList(QSharedPointer<WorkerThreadList> parent, int limit,
                                               int offset)
    : offset(offset)
    , limit(limit)
    , parent(std::move(parent))
{
}

int SubVAEventedThreadList::count() const
{
    if (parent->isEmpty())
        return 0;
    // This can leave the range 0 to limit: a take past the limit raises the counter for a moment,
    // and surplus appends push it below zero. With limit 2 and 3 taken it is -1, which is why
    // isEmpty tests for <= 0.
    return limit - taken.loadAcquire();
}

bool SubVAEventedThreadList::isEmpty() const { return count() <= 0; }

// Only the slot is given back; the thread itself stayed in the parent, so the pointer is not
// needed.
void SubVAEventedThreadList::append(QObject*) { taken.deref(); }

void SubVAEventedThreadList::append(const QList<QObject*>& threads)
{
    taken.fetchAndAddOrdered(-threads.size());
}

// The index is ignored, and looking up a thread uses a slot just as takeAt does.
QObject* SubVAEventedThreadList::at(int) { return take(); }

QObject* SubVAEventedThreadList::takeAt(int) { return take(); }

QObject* SubVAEventedThreadList::take()
{
    // The atomic add reserves a distinct n before the limit is tested, so two callers cannot get
    // the same slot. With limit 2, offset 3 and 4 parent threads, the first take picks index 3,
    // the second 0, and the third undoes its add and returns null.
    const int n = taken.fetchAndAddOrdered(1);
    if (n >= limit) {
        taken.deref();
        return nullptr;
    }
    const int c = parent->count();
    if (c == 0)
        return nullptr;
    // A negative n (more given back than taken) still picks a valid index.
    const int index = ((n + offset) % c + c) % c;
    return parent->at(index);
}

bool SubVAEventedThreadList::listFlag() const { return parent->listFlag(); }

ReaderStats* SubVAEventedThreadList::newReaderStats(const QString& name)
{
    return parent->newReaderStats(name);
}

void SubVAEventedThreadList::removeReaderStats(ReaderStats* stats) { parent->removeReaderStats(stats); }

SingleThreadList::SingleThreadList(QSharedPointer<WorkerThreadList> parent, int index)
    : parent(std::move(parent))
    , current(index)
    , home(index)
{
}

bool SingleThreadList::isEmpty() const
{
    if (current.loadAcquire() < 0)
        return true;
    return parent->isEmpty();
}

int SingleThreadList::count() const { return isEmpty() ? 0 : 1; }

QObject* SingleThreadList::pinned(int index) const
{
    const int c = parent->count();
    if (c == 0)
        return nullptr;
    // Wraps a position beyond the parent's size: 5 in a list of 4 is 1. Callers must rule out a
    // negative index, and the thread meant can change when the parent's size does.
    return parent->at(index % c);
}

// Looks at the thread without taking it; null while it is taken.
QObject* SingleThreadList::at(int)
{
    const int index = current.loadAcquire();
    return index < 0 ? nullptr : pinned(index);
}

QObject* SingleThreadList::takeAt(int)
{
    // The exchange lets one caller alone see the old index; others get -1 and return null.
    const int previous = current.fetchAndStoreOrdered(-1);
    if (previous < 0)
        return nullptr;
    QObject* thread = pinned(previous);
    if (!thread)
        current.storeRelease(previous); // nothing handed out: stays available
    return thread;
}

void SingleThreadList::append(QObject* thread)
{
    // The view's own thread makes it available again without touching the parent, which still
    // lists it. Any other thread goes to the parent.
    if (thread && thread == pinned(home))
        current.storeRelease(home);
    else
        parent->append(thread);
}

void SingleThreadList::append(const QList<QObject*>& threads)
{
    for (QObject* thread : threads)
        append(thread);
}

bool SingleThreadList::listFlag() const { return parent->listFlag(); }

ReaderStats* SingleThreadList::newReaderStats(const QString& name) { return parent->newReaderStats(name); }

void SingleThreadList::removeReaderStats(ReaderStats* stats) { parent->removeReaderStats(stats); }
