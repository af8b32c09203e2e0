#include "impute/io/model/ByteSpan.h"

namespace {

constexpr int blockSize = 64 * 1024;
// Larger spans get a block of their own, so that a block's unused tail stays
// a small share of it.
constexpr int largestShared = blockSize / 16;

}  // namespace

ByteSpan ByteSpan::allocate(int size)
{
    ByteSpan span;
    if (size <= 0)
        return span;
    int offset = 0;
    if (size > largestShared) {
        span.m_block = new ByteBlock(size);
    } else {
        // One open block per thread needs no lock.
        thread_local QExplicitlySharedDataPointer<ByteBlock> open;
        if (!open || open->size - open->used < size)
            open = new ByteBlock(blockSize);
        span.m_block = open;
        offset = open->used;
    }
    span.m_block->used += size;
    span.m_data = span.m_block->bytes.get() + offset;
    return span;
}

const uchar ByteSpan::zeroByte = 0;
