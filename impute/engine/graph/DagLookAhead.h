#pragma once

#include "impute/engine/graph/DagBuildLevel.h"
#include "impute/engine/graph/DagChains.h"

#include <cstddef>
#include <vector>

// Raw views of the working levels from one level to the tail of its chain:
// what the similarity of two of its parent nodes reads. Read by several
// scorers at once; valid while no level of the chain is resized (merges
// only rewrite entries). A build keeps one and moves it along the chain
// (drop the level just merged, append new tail levels) instead of walking
// the whole look-ahead for every level.
class DagLookAhead
{
public:
    // What judging and merging read of one level, side by side for all
    // levels, so that going a level down touches no level object.
    struct Level
    {
        using Slot = DagBuildLevel::Slot;
        using Cell = DagBuildLevel::Cell;

        // The row of parent node n, of in-weight w: the level's own, or on
        // a level of cells made up in scratch (two slots) unless n has a
        // branch row.
        const Slot* row(int n, float w, Slot* scratch) const
        {
            if (!cells)
                return rows + size_t(n) * size_t(nAlleles);
            return DagBuildLevel::expandCell(cells[n], w, level->branchRows(), scratch);
        }
        // The same, for a merge that writes it and then stores it (store).
        Slot* writableRow(int n, float w, Slot* scratch) const
        {
            if (!cells)
                return rows + size_t(n) * size_t(nAlleles);
            if (cells[n].code <= -2)
                return level->branchRows() + size_t(-2 - cells[n].code) * 2;
            return const_cast<Slot*>(DagBuildLevel::expandCell(cells[n], w, nullptr, scratch));
        }
        // Writes back a row from writableRow, n's in-weight now being w; may
        // move the branch rows.
        void store(int n, const Slot* row, float w) const
        {
            if (!cells || cells[n].code <= -2)
                return;  // written in place
            const Cell cell = DagBuildLevel::cellOf(row, w);
            if (cell.code == -2)
                level->storeRow(n, row, w);  // a new branch row
            else
                cells[n] = cell;
        }
        // Where node n's row or cell lies, for prefetching.
        const void* address(int n) const
        {
            return cells ? static_cast<const void*>(cells + n)
                         : static_cast<const void*>(rows + size_t(n) * size_t(nAlleles));
        }

        Slot* rows;  // nAlleles slots per parent node, or none on a level of cells
        Cell* cells;  // per parent node, on a level of two alleles
        DagBuildLevel* level;
        int nAlleles;
        int markerIndex;
        // Per parent node, or none on a level kept without chain ends.
        DagBuildLevel::ChainEnd* chainEnds;
        // Per haplotype, a hint of the parent node it is in, or none.
        const quint16* nodeOfHap;
    };

    DagLookAhead() = default;
    // The levels from L to the tail of L's chain; L is made rows, which
    // leaves the views of another look-ahead that holds L stale.
    explicit DagLookAhead(DagBuildLevel& L);

    // A level that dropFirst brings this near the first is made rows
    // (DagBuildLevel::cellsToRows); views of it kept elsewhere go stale.
    static constexpr int rowDepth = 16;

    void append(DagBuildLevel& X);
    // With allele bits set, merges may have cut nodes off the new first
    // level: they are cleared (DagBuildLevel::clearCutOffNodes).
    void dropFirst();
    // The levels this near the first made rows, as dropFirst keeps them: for
    // a build's own look-ahead while it is shorter than that.
    void makeFrontRows();

    // The levels' allele bits, when the chains are kept (see DagChainEnds):
    // judgements jump along them.
    void setAlleleBits(const DagAlleleBits* bits) { m_bits = bits; }
    const DagAlleleBits* alleleBits() const { return m_bits; }
    // The build's spare level, whose rows array a level made rows takes
    // when it fits.
    void setSpare(DagBuildLevel* spare) { m_spare = spare; }

    int depth() const { return int(m_levels.size() - m_first); }
    const Level& level(int k) const { return m_levels[m_first + size_t(k)]; }

private:
    // The level at depth k as rows, if it is not already.
    void makeRows(int k);

    std::vector<Level> m_levels;
    size_t m_first = 0;
    const DagAlleleBits* m_bits = nullptr;
    std::vector<char> m_reached;  // scratch of DagBuildLevel::clearCutOffNodes
    DagBuildLevel* m_spare = nullptr;
};
