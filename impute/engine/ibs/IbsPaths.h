#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The edge every haplotype follows at every level of a graph. Levels go in
// blocks, and a block holds each haplotype's entries of its levels side by
// side, haplotype after haplotype: with one level a block that is a row of
// haplotypes per level, and with 64 a haplotype's path over 64 levels is one
// cache line, for a reader that follows a few hundred haplotypes level by
// level. An entry takes one byte while the block's levels have at most 256
// edges, two up to 65,536 and four beyond: most levels have a few dozen
// edges, and at four bytes the paths of a long window with a reference
// panel were the largest store of the recombination iterations.
class IbsPaths {
public:
    IbsPaths() = default;
    // nLevels levels of nHaplotypes entries in blocks of 2^blockShift
    // levels; level m holds edges below nEdges(m). Every entry starts at 0.
    template <typename EdgeCount>
    IbsPaths(int nLevels, int nHaplotypes, EdgeCount nEdges, int blockShift = 0)
        : m_nHaplotypes(nHaplotypes), m_nLevels(nLevels), m_blockShift(blockShift)
    {
        const int perBlock = 1 << blockShift;
        size_t offset = 0;
        for (int first = 0; first < nLevels; first += perBlock) {
            const int n = nLevels - first < perBlock ? nLevels - first : perBlock;
            int maxEdges = 0;
            for (int m = first; m < first + n; ++m)
                maxEdges = nEdges(m) > maxEdges ? nEdges(m) : maxEdges;
            const int width = maxEdges <= 256 ? 1 : maxEdges <= 65536 ? 2 : 4;
            // The last block is as long as the next power of two of its levels.
            int shift = 0;
            while ((1 << shift) < n)
                ++shift;
            m_blocks.push_back(Block{offset, width, shift});
            // Blocks start on cache lines, so a haplotype's entries share as
            // few lines as they can and every width reads aligned.
            offset += (size_t(width) * (size_t(nHaplotypes) << shift) + 63) & ~size_t(63);
        }
        m_bytes.assign(offset + 64, 0);
        m_base = size_t(-reinterpret_cast<uintptr_t>(m_bytes.data()) & 63);
    }
    IbsPaths(const IbsPaths&) = delete;
    IbsPaths& operator=(const IbsPaths&) = delete;
    // Moved storage keeps its address, and so its alignment.
    IbsPaths(IbsPaths&&) = default;
    IbsPaths& operator=(IbsPaths&&) = default;

    int nLevels() const { return m_nLevels; }
    int nHaplotypes() const { return m_nHaplotypes; }
    // The first level of the block that holds level m.
    int blockStart(int m) const { return (m >> m_blockShift) << m_blockShift; }

    int edge(int m, int h) const
    {
        const Block& block = m_blocks[size_t(m >> m_blockShift)];
        const uint8_t* p = m_bytes.data() + m_base + block.offset;
        const size_t index = (size_t(h) << block.shift) + size_t(m - blockStart(m));
        switch (block.width) {
        case 1:
            return int(p[index]);
        case 2:
            return int(reinterpret_cast<const uint16_t*>(p)[index]);
        default:
            return int(reinterpret_cast<const uint32_t*>(p)[index]);
        }
    }
    void setEdge(int m, int h, int e);

    // Calls visit(level, shift) with level m's entry of haplotype 0 as an
    // array of its stored width (uint8_t, uint16_t or uint32_t), where
    // haplotype h's entry is level[h << shift], and returns its result: a
    // loop over the level is compiled once per width.
    template <typename Visit>
    auto visitLevel(int m, Visit visit) const
    {
        const Block& block = m_blocks[size_t(m >> m_blockShift)];
        const int shift = block.shift;
        const uint8_t* p = m_bytes.data() + m_base + block.offset;
        const size_t index = size_t(m - blockStart(m));
        if (block.width == 1)
            return visit(p + index, shift);
        if (block.width == 2)
            return visit(reinterpret_cast<const uint16_t*>(p) + index, shift);
        return visit(reinterpret_cast<const uint32_t*>(p) + index, shift);
    }
    // Calls visit(row) with level m's entries as an array indexed by
    // haplotype, for paths of one level a block.
    template <typename Visit>
    auto visitRow(int m, Visit visit) const
    {
        return visitLevel(m, [&](const auto* row, int) { return visit(row); });
    }

    size_t storageBytes() const { return m_bytes.size() + m_blocks.size() * sizeof(Block); }

private:
    struct Block {
        size_t offset;
        int width;
        int shift;  // haplotype h's entries start at h << shift
    };
    int m_nHaplotypes = 0;
    int m_nLevels = 0;
    int m_blockShift = 0;
    std::vector<Block> m_blocks;
    std::vector<uint8_t> m_bytes;
    size_t m_base = 0;  // the first cache line in m_bytes
};
