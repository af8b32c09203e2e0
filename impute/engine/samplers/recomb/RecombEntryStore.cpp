#include "impute/engine/samplers/recomb/RecombEntryStore.h"

#include "impute/engine/FreedMemory.h"

#include <QtGlobal>

#include <algorithm>

namespace {
// Growing a vector by resize alone may allocate twice its size; reserving
// first allocates exactly n, so a block holds just what it was made for.
template <typename T>
void resizeExactly(std::vector<T>& v, size_t n)
{
    if (n > v.capacity())
        v.reserve(n);
    v.resize(n);
}
}

void RecombEntries::resize(size_t n)
{
    if (wide) {
        resizeExactly(wide1, n);
        resizeExactly(wide2, n);
    } else {
        resizeExactly(narrow1, n);
        resizeExactly(narrow2, n);
    }
    resizeExactly(fwd, n);
}

void RecombEntries::makeRoom(size_t n)
{
    const size_t need = size_t(count) + n;
    if (need <= capacity())
        return;
    // By a quarter: the store of a window's slots settles near its largest
    // need within a few samples, and doubling left up to half of it unused.
    resize(std::max(need, capacity() + capacity() / 4));
}

RecombEntryPool::RecombEntryPool(bool wideEdges, size_t blockEntries)
    : m_wide(wideEdges), m_blockEntries(std::max(size_t(1), blockEntries))
{
}

std::unique_ptr<RecombEntries> RecombEntryPool::take(size_t n)
{
    std::unique_ptr<RecombEntries> block;
    if (n <= m_blockEntries) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_free.empty()) {
            block = std::move(m_free.back());
            m_free.pop_back();
            return block;
        }
        ++m_made;
    }
    // Made outside the lock: the zeroing of a new block is the slow part.
    block.reset(new RecombEntries(m_wide));
    block->resize(std::max(n, m_blockEntries));
    return block;
}

void RecombEntryPool::giveBack(std::unique_ptr<RecombEntries> block)
{
    if (block->capacity() != m_blockEntries)
        return;
    block->clear();
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_never)
        m_free.push_back(std::move(block));
}

RecombEntryPool::Turn RecombEntryPool::startTry()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_never)
        return Turn::Never;
    const int kept = m_tries - m_outgrown;
    if (m_triesInFlight >= std::max(1, 1 + kept - m_outgrown))
        return Turn::Wait;
    ++m_triesInFlight;
    return Turn::Try;
}

void RecombEntryPool::finishTry(bool outgrown)
{
    std::vector<std::unique_ptr<RecombEntries>> freed;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        --m_triesInFlight;
        ++m_tries;
        if (!outgrown || m_never)
            return;
        ++m_outgrown;
        // Each try costs the part of a pass that filled the store.
        if (m_outgrown < 2 || 2 * m_outgrown <= m_tries)
            return;
        m_never = true;
        freed.swap(m_free);
    }
    freed.clear();
    returnFreedPages();
}

int RecombEntryPool::blockCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_made;
}

int RecombEntryPool::idleBlockCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return int(m_free.size());
}

RecombLevelStore::RecombLevelStore(std::shared_ptr<RecombEntryPool> pool) : m_pool(std::move(pool)) {}

RecombLevelStore::~RecombLevelStore()
{
    giveBackBlocks(0);
}

void RecombLevelStore::keepEveryLevel(size_t limitBytes)
{
    if (!m_everyLevel) {
        // The slots' store goes back at once.
        m_stack = RecombEntries(m_pool->wideEdges());
        m_slotEnds.clear();
        m_slotEnds.shrink_to_fit();
        m_slot = -1;
        m_everyLevel = true;
    }
    m_limit = limitBytes;
}

void RecombLevelStore::keepSlots()
{
    giveBackBlocks(0);
    m_everyLevel = false;
    m_full = false;
    if (m_stack.wide != m_pool->wideEdges())
        m_stack = RecombEntries(m_pool->wideEdges());
    m_stack.clear();
    m_slotEnds.clear();
    m_slot = -1;
}

void RecombLevelStore::startLevel(int slot)
{
    if (m_everyLevel)
        return;
    Q_ASSERT(slot <= int(m_slotEnds.size()));
    if (size_t(slot) >= m_slotEnds.size())
        m_slotEnds.resize(size_t(slot) + 1, 0);
    if (m_slot >= 0)
        m_slotEnds[size_t(m_slot)] = m_stack.count;
    m_stack.count = slot > 0 ? m_slotEnds[size_t(slot - 1)] : 0;
    m_slot = slot;
}

RecombEntries& RecombLevelStore::roomFor(size_t n)
{
    if (!m_everyLevel) {
        Q_ASSERT(m_slot >= 0);
        m_stack.makeRoom(n);
        return m_stack;
    }
    if (!m_blocks.empty() && m_blocks.back()->hasRoom(n))
        return *m_blocks.back();
    std::unique_ptr<RecombEntries> block = m_pool->take(n);
    const size_t bytes = block->storageBytes();
    if (m_blockBytes + bytes > m_limit) {
        // The pass is given up; the level at hand still needs its room.
        m_full = true;
        giveBackBlocks(0);
    }
    m_blockBytes += bytes;
    m_blocks.push_back(std::move(block));
    return *m_blocks.back();
}

void RecombLevelStore::clear()
{
    m_full = false;
    if (m_everyLevel)
        giveBackBlocks(0);
    m_stack.clear();
    std::fill(m_slotEnds.begin(), m_slotEnds.end(), 0);
    m_slot = -1;
}

void RecombLevelStore::giveBackBlocks(size_t keep)
{
    while (m_blocks.size() > keep) {
        m_blockBytes -= m_blocks.back()->storageBytes();
        m_pool->giveBack(std::move(m_blocks.back()));
        m_blocks.pop_back();
    }
}
