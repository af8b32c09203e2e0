#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The edge every haplotype follows at every level of a graph, one row of
// haplotypes per level. A row takes one byte per haplotype while the level
// has at most 256 edges, two up to 65,536 and four beyond: most levels have
// a few dozen edges, and at four bytes the rows of a long window with a
// reference panel were the largest store of the recombination iterations.
class IbsPaths {
public:
    IbsPaths() = default;
    // nLevels rows of nHaplotypes entries; level m holds edges below
    // nEdges(m). Every entry starts at 0.
    template <typename EdgeCount>
    IbsPaths(int nLevels, int nHaplotypes, EdgeCount nEdges) : m_nHaplotypes(nHaplotypes)
    {
        m_rows.reserve(size_t(nLevels));
        size_t offset = 0;
        for (int m = 0; m < nLevels; ++m) {
            const int n = nEdges(m);
            const int width = n <= 256 ? 1 : n <= 65536 ? 2 : 4;
            m_rows.push_back(Row{offset, width});
            // Rows start on four-byte boundaries, so every width reads aligned.
            offset += (size_t(width) * size_t(nHaplotypes) + 3) & ~size_t(3);
        }
        m_bytes.assign(offset, 0);
    }

    int nLevels() const { return int(m_rows.size()); }
    int nHaplotypes() const { return m_nHaplotypes; }

    int edge(int m, int h) const
    {
        const Row& row = m_rows[size_t(m)];
        const uint8_t* p = m_bytes.data() + row.offset;
        switch (row.width) {
        case 1:
            return int(p[h]);
        case 2:
            return int(reinterpret_cast<const uint16_t*>(p)[h]);
        default:
            return int(reinterpret_cast<const uint32_t*>(p)[h]);
        }
    }
    void setEdge(int m, int h, int e);

    // Calls visit(row) with level m's row as an array of its stored width
    // (uint8_t, uint16_t or uint32_t, indexed by haplotype) and returns its
    // result: a loop over the row is compiled once per width.
    template <typename Visit>
    auto visitRow(int m, Visit visit) const
    {
        const Row& row = m_rows[size_t(m)];
        const uint8_t* p = m_bytes.data() + row.offset;
        if (row.width == 1)
            return visit(p);
        if (row.width == 2)
            return visit(reinterpret_cast<const uint16_t*>(p));
        return visit(reinterpret_cast<const uint32_t*>(p));
    }

    size_t storageBytes() const { return m_bytes.size() + m_rows.size() * sizeof(Row); }

private:
    struct Row {
        size_t offset;
        int width;
    };
    int m_nHaplotypes = 0;
    std::vector<Row> m_rows;
    std::vector<uint8_t> m_bytes;
};
