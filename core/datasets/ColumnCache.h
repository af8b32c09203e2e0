#pragma once

#include "core/datasets/ColumnBlock.h"

#include <mutex>
#include <QVector>

#include <cstdint>

class ColumnCacheSlots;

struct ColumnCacheEntry {
    ColumnCacheSlots* owner; // with `index`, the slot that refers to this entry
    int index;
    ColumnBlock* block;      // owned
    uint64_t cost;           // charged at insertion, refunded at removal
    ColumnCacheEntry* newer;
    ColumnCacheEntry* older;
};

// The process-wide least-recently-used cache of column blocks under a byte
// budget, shared by every open file. Blocks with holders are never evicted.
class ColumnCache
{
public:
    ColumnCache();
    ~ColumnCache();
    ColumnCache(const ColumnCache&) = delete;
    ColumnCache& operator=(const ColumnCache&) = delete;

    static ColumnCache& instance();

    // Sets the budget and evicts unreferenced blocks until it fits.
    void setLimit(uint64_t bytes);
    static void setBudget(uint64_t bytes) { instance().setLimit(bytes); }
    uint64_t limit() const;
    uint64_t used() const;
    int entryCount() const;

private:
    friend class ColumnCacheSlots;

    // Under the mutex.
    void unlink(ColumnCacheEntry* entry);
    void evictDownTo(uint64_t target);
    void moveToFront(ColumnCacheEntry* entry);

    ColumnCacheEntry* head;
    ColumnCacheEntry* tail;
    uint64_t limitBytes;
    uint64_t usedBytes;
    // A standard mutex, whose ordering thread checkers see in full.
    mutable std::mutex mutex;
};

// A file's slots into the cache, one per column (or header list).
class ColumnCacheSlots
{
public:
    explicit ColumnCacheSlots(ColumnCache* cache = &ColumnCache::instance());
    ~ColumnCacheSlots();
    ColumnCacheSlots(const ColumnCacheSlots&) = delete;
    ColumnCacheSlots& operator=(const ColumnCacheSlots&) = delete;

    // The cached block held for the caller, or null.
    ColumnBlock* lookup(int i);
    // Enters the block (held for the caller); always true.
    bool insert(int i, ColumnBlock* block);
    // Removes every entry of this owner, deleting the blocks.
    void clear();
    // Removes the entries of slots n and above, then sizes to n.
    void resize(int n);
    int size() const;
    bool isCached(int i) const;

private:
    friend class ColumnCache;
    bool removeLocked(int i);

    QVector<ColumnCacheEntry*> entries;
    ColumnCache* cache;
};
