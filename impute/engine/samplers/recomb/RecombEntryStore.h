#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// Entries of the recombination sampler's levels, back to back. Plain
// vectors whose storage outlives clear(): the levels are refilled for every
// sample, and freeing them each time showed in profiles. Child nodes are
// read from the graph rather than stored, and edges take 16 bits while every
// level of the graph has at most 65,536 of them: 8 bytes an entry keep more
// levels within the low-memory budget.
struct RecombEntries {
    explicit RecombEntries(bool wideEdges) : wide(wideEdges) {}

    // Bytes a narrow entry takes.
    static constexpr size_t NarrowEntryBytes = 2 * sizeof(uint16_t) + sizeof(float);

    bool wide;
    std::vector<uint16_t> narrow1;
    std::vector<uint16_t> narrow2;
    std::vector<int> wide1;
    std::vector<int> wide2;
    std::vector<float> fwd;

    // Entries in use. The vectors are at least that long and never shrink:
    // an entry is three plain writes, not three pushes that each test and
    // write back their end.
    int count = 0;

    int size() const { return count; }
    size_t capacity() const { return fwd.size(); }
    bool hasRoom(size_t n) const { return size_t(count) + n <= capacity(); }
    void clear() { count = 0; }
    void resize(size_t n);
    // Room for n entries beyond those in use, growing by a quarter.
    void makeRoom(size_t n);
    // Calls visit(edges1, edges2, fwd) with the arrays in their stored width.
    template <typename Visit>
    auto visitArrays(Visit visit)
    {
        return wide ? visit(wide1.data(), wide2.data(), fwd.data())
                    : visit(narrow1.data(), narrow2.data(), fwd.data());
    }
    // Heap bytes held, counted by capacity.
    size_t storageBytes() const
    {
        return (narrow1.capacity() + narrow2.capacity()) * sizeof(uint16_t)
            + (wide1.capacity() + wide2.capacity()) * sizeof(int) + fwd.capacity() * sizeof(float);
    }
};

// Blocks of entries shared by the samplers of one pass, on any thread. A
// sampler that keeps every level takes blocks as its forward pass fills
// them and gives them all back after the sample, so a pass holds what its
// samples in flight need, not every worker's largest sample at once.
//
// The pool also decides, for the whole pass, which samples try to keep
// every level within their budget. A try that outgrows the budget fills it
// for nothing, and the first samples of all workers start together: while
// the pass has not shown that its samples fit, one sampler tries at a time,
// and one more may for every try that kept every level beyond those that
// outgrew. Once most tries have outgrown, the pass keeps checkpoints for
// good and the pool frees its blocks and hands their pages back, which the
// shared heap would otherwise keep resident.
class RecombEntryPool {
public:
    // 64 KiB of narrow entries; a level of a 200-sample panel takes some 3 KB.
    static constexpr size_t DefaultBlockEntries = 8192;

    explicit RecombEntryPool(bool wideEdges, size_t blockEntries = DefaultBlockEntries);
    RecombEntryPool(const RecombEntryPool&) = delete;
    RecombEntryPool& operator=(const RecombEntryPool&) = delete;

    bool wideEdges() const { return m_wide; }
    // An empty block with room for n entries: a standard block, or one of
    // its own for a level larger than that.
    std::unique_ptr<RecombEntries> take(size_t n);
    // Standard blocks are kept for the next taker, larger ones freed, and
    // every block once the pass keeps checkpoints for good.
    void giveBack(std::unique_ptr<RecombEntries> block);
    // Standard blocks made so far: the most the pass had in use at once.
    int blockCount() const;
    int idleBlockCount() const;

    enum class Turn {
        Try,    // keep every level of this sample, within the budget
        Wait,   // checkpoints for this sample: others are trying
        Never,  // checkpoints for good: most tries outgrew the budget
    };
    // Before a sample's forward pass, for a sampler that may keep every level.
    Turn startTry();
    // After a Try: whether the sample outgrew the budget.
    void finishTry(bool outgrown);

private:
    const bool m_wide;
    const size_t m_blockEntries;
    mutable std::mutex m_mutex;
    std::vector<std::unique_ptr<RecombEntries>> m_free;
    int m_made = 0;
    int m_triesInFlight = 0;
    int m_tries = 0;
    int m_outgrown = 0;
    bool m_never = false;
};

// Where one sampler's levels put their entries: blocks from the pool while
// every level of a forward pass is kept, up to a limit of bytes; otherwise
// one store for all slots of checkpoints and recomputed levels, slot after
// slot. A slot is only ever written after the slots before it and makes
// those after it stale, so the slots stack up: writing one cuts the store
// back to the end of the slot before. A store per slot grew to the largest
// level it ever held, and levels of a real panel differ thirtyfold.
class RecombLevelStore {
public:
    explicit RecombLevelStore(std::shared_ptr<RecombEntryPool> pool);
    ~RecombLevelStore();
    RecombLevelStore(const RecombLevelStore&) = delete;
    RecombLevelStore& operator=(const RecombLevelStore&) = delete;

    // Every level in blocks, at most limitBytes of them (SIZE_MAX: no limit).
    void keepEveryLevel(size_t limitBytes);
    // One stacked store; slots are numbered from 0 as they are written.
    void keepSlots();
    // Before a level is computed into the slot: the slot's store is emptied.
    void startLevel(int slot);
    // Room for n entries of the level at hand. A store of every level that
    // would pass its limit is full: the blocks it holds go back and the
    // level is written into a new one.
    RecombEntries& roomFor(size_t n);
    bool isFull() const { return m_full; }
    // Bytes of the blocks in use.
    size_t blockBytes() const { return m_blockBytes; }
    // Bytes an entry takes.
    size_t entryBytes() const
    {
        return m_pool->wideEdges() ? 2 * sizeof(int) + sizeof(float) : RecombEntries::NarrowEntryBytes;
    }
    // Empties the store; blocks go back to the pool.
    void clear();

private:
    void giveBackBlocks(size_t keep);

    std::shared_ptr<RecombEntryPool> m_pool;
    bool m_everyLevel = true;
    size_t m_limit = SIZE_MAX;
    bool m_full = false;
    std::vector<std::unique_ptr<RecombEntries>> m_blocks;  // in use, the last being filled
    size_t m_blockBytes = 0;
    RecombEntries m_stack{false};
    std::vector<int> m_slotEnds;  // per slot: where its entries end in m_stack
    int m_slot = -1;              // the slot written last
};
