#pragma once

#include <cstddef>
#include <memory>

// Hands out the storage of finished graph levels from large shared blocks,
// back to back. A window's graph has a level per marker, each a few hundred
// bytes to a few kilobytes: with an allocation per array and level, the
// headers and heap overhead were a quarter of the graph, and the blocks
// taken straight from the system leave no holes in the heap that the
// working memory of a build freed around them.
class DagLevelArena
{
public:
    // A block's bytes and the block itself, shared by every level in it.
    struct Room
    {
        char* bytes;
        std::shared_ptr<const char> block;
    };

    DagLevelArena() = default;
    DagLevelArena(const DagLevelArena&) = delete;
    DagLevelArena& operator=(const DagLevelArena&) = delete;

    // Room for n bytes (eight-byte aligned), from the current block or a
    // new one; the room stays valid while a copy of its block lives.
    Room allocate(size_t n);

    // A block of its own for n bytes, for a level made without an arena.
    static Room single(size_t n);

private:
    static Room block(size_t n);

    std::shared_ptr<const char> m_block;
    char* m_next = nullptr;
    size_t m_left = 0;
    size_t m_blockSize = 64 * 1024;
};
