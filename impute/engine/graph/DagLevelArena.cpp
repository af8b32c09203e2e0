#include "impute/engine/graph/DagLevelArena.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <new>

namespace {

constexpr size_t largestBlock = size_t(2) << 20;

size_t roundUp(size_t n, size_t unit)
{
    return (n + unit - 1) / unit * unit;
}

}  // namespace

DagLevelArena::Room DagLevelArena::block(size_t n)
{
    // Mapped, not taken from the heap: a graph outlives the build's
    // working levels, and freed heap memory below its blocks could not be
    // given back.
    const size_t size = roundUp(std::max<size_t>(n, 1), 4096);
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    char* bytes = static_cast<char*>(p);
    return {bytes, std::shared_ptr<const char>(bytes, [size](const char* q) {
                munmap(const_cast<char*>(q), size);
            })};
}

DagLevelArena::Room DagLevelArena::single(size_t n)
{
    if (n >= 16 * 4096)
        return block(n);
    // A small level alone: the heap, not a page of its own.
    char* bytes = static_cast<char*>(std::malloc(std::max<size_t>(n, 1)));
    if (!bytes)
        throw std::bad_alloc();
    return {bytes, std::shared_ptr<const char>(bytes, [](const char* q) {
                std::free(const_cast<char*>(q));
            })};
}

DagLevelArena::Room DagLevelArena::allocate(size_t n)
{
    n = roundUp(std::max<size_t>(n, 1), 8);
    if (n > m_left) {
        // Blocks grow with the graph, so that a small graph maps little and
        // a long window needs few blocks.
        if (n > m_blockSize / 4)
            return block(n);
        const Room fresh = block(m_blockSize);
        m_block = fresh.block;
        m_next = fresh.bytes;
        m_left = m_blockSize;
        m_blockSize = std::min(2 * m_blockSize, largestBlock);
    }
    char* bytes = m_next;
    m_next += n;
    m_left -= n;
    return {bytes, m_block};
}
