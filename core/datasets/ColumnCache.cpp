/*
 * Keeps column blocks in a linked list from most to least recently used, while each owner's slot
 * array points at the same entries, so a slot finds its entry directly and eviction can clear the
 * slot. One mutex guards the list, the byte count and the slot arrays, because making room for one
 * owner can remove another's blocks. Both a successful lookup and an insert leave the caller with
 * a hold that it must release.
 */
#include "core/datasets/ColumnCache.h"


ColumnCache::ColumnCache() : head(nullptr), tail(nullptr), limitBytes(100), usedBytes(0) {}

ColumnCache::~ColumnCache()
{
    std::lock_guard<std::mutex> lock(mutex);
    while (tail)
        unlink(tail);
}

ColumnCache& ColumnCache::instance()
{
    static ColumnCache cache;
    return cache;
}

void ColumnCache::setLimit(uint64_t bytes)
{
    std::lock_guard<std::mutex> lock(mutex);
    limitBytes = bytes;
    evictDownTo(limitBytes);
}

uint64_t ColumnCache::limit() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return limitBytes;
}

uint64_t ColumnCache::used() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return usedBytes;
}

int ColumnCache::entryCount() const
{
    std::lock_guard<std::mutex> lock(mutex);
    int n = 0;
    for (ColumnCacheEntry* e = head; e; e = e->older)
        ++n;
    return n;
}

// Does not look at refCount: evictDownTo tests it beforehand, and on the other paths no holder may
// still be using the block. The owner must still exist, since its slot is set to null. The refund
// is the cost saved at insertion, so the total balances even if the block has changed size since.
void ColumnCache::unlink(ColumnCacheEntry* entry)
{
    if (entry->newer)
        entry->newer->older = entry->older;
    else
        head = entry->older;
    if (entry->older)
        entry->older->newer = entry->newer;
    else
        tail = entry->newer;
    usedBytes -= entry->cost;
    delete entry->block;
    entry->owner->entries[entry->index] = nullptr;
    delete entry;
}

void ColumnCache::evictDownTo(uint64_t target)
{
    // From the least recently used end; blocks with holders are passed over.
    ColumnCacheEntry* entry = tail;
    while (entry && usedBytes > target) {
        // Read before unlink, which deletes the entry.
        ColumnCacheEntry* next = entry->newer;
        if (entry->block->refCount.loadAcquire() == 0)
            unlink(entry);
        entry = next;
    }
}

void ColumnCache::moveToFront(ColumnCacheEntry* entry)
{
    if (entry == head)
        return;
    // An entry that is not the head has a newer neighbour, so no null test is needed.
    entry->newer->older = entry->older;
    if (entry->older)
        entry->older->newer = entry->newer;
    else
        tail = entry->newer;
    entry->newer = nullptr;
    entry->older = head;
    head->newer = entry;
    head = entry;
}

ColumnCacheSlots::ColumnCacheSlots(ColumnCache* cache) : cache(cache) {}

ColumnCacheSlots::~ColumnCacheSlots()
{
    clear();
}

ColumnBlock* ColumnCacheSlots::lookup(int i)
{
    std::lock_guard<std::mutex> lock(cache->mutex);
    if (i < 0 || i >= entries.size() || !entries[i])
        return nullptr;
    ColumnCacheEntry* entry = entries[i];
    cache->moveToFront(entry);
    // Counted before the mutex is released, so that no eviction can delete the block on its way to
    // the caller.
    entry->block->refCount.ref();
    return entry->block;
}

bool ColumnCacheSlots::insert(int i, ColumnBlock* block)
{
    std::lock_guard<std::mutex> lock(cache->mutex);
    if (i >= entries.size())
        entries.resize(i + 1);
    // The old block goes first so that its bytes are refunded before room is made.
    removeLocked(i);
    const uint64_t cost = block->cost();
    // With a limit of 1000, a block of 300 evicts down to 700. A block of 1200 can't fit anyway,
    // so the others are only brought down to 1000 and the total then exceeds the limit.
    cache->evictDownTo(cost <= cache->limitBytes ? cache->limitBytes - cost : cache->limitBytes);
    ColumnCacheEntry* entry = new ColumnCacheEntry{this, i, block, cost, nullptr, cache->head};
    if (cache->head)
        cache->head->newer = entry;
    else
        cache->tail = entry;
    cache->head = entry;
    entries[i] = entry;
    cache->usedBytes += cost;
    block->refCount.ref();
    return true;
}

bool ColumnCacheSlots::removeLocked(int i)
{
    if (i < 0 || i >= entries.size() || !entries[i])
        return false;
    cache->unlink(entries[i]);
    return true;
}

void ColumnCacheSlots::clear()
{
    if (!cache)
        return;
    std::lock_guard<std::mutex> lock(cache->mutex);
    for (int i = 0; i < entries.size(); ++i)
        removeLocked(i);
}

void ColumnCacheSlots::resize(int n)
{
    std::lock_guard<std::mutex> lock(cache->mutex);
    // Entries go before the array shrinks, since each one writes to its slot when unlinked. A
    // negative n removes them all.
    for (int i = n; i < entries.size(); ++i)
        removeLocked(i);
    entries.resize(n < 0 ? 0 : n);
}

int ColumnCacheSlots::size() const
{
    std::lock_guard<std::mutex> lock(cache->mutex);
    return entries.size();
}

bool ColumnCacheSlots::isCached(int i) const
{
    std::lock_guard<std::mutex> lock(cache->mutex);
    return i >= 0 && i < entries.size() && entries[i];
}
