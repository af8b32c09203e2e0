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
        DagBuildLevel::Slot* rows;  // nAlleles slots per parent node
        DagBuildLevel* level;
        int nAlleles;
        int markerIndex;
        // Per parent node, or none on a level kept without chain ends.
        DagBuildLevel::ChainEnd* chainEnds;
        const int* reps;  // a haplotype of each parent node
    };

    DagLookAhead() = default;
    // The levels from L to the tail of L's chain.
    explicit DagLookAhead(DagBuildLevel& L);

    void append(DagBuildLevel& X);
    void dropFirst();

    // The levels' allele bits, when the chains are kept (see DagChainEnds):
    // judgements jump along them.
    void setAlleleBits(const DagAlleleBits* bits) { m_bits = bits; }
    const DagAlleleBits* alleleBits() const { return m_bits; }

    int depth() const { return int(m_levels.size() - m_first); }
    const Level& level(int k) const { return m_levels[m_first + size_t(k)]; }

private:
    std::vector<Level> m_levels;
    size_t m_first = 0;
    const DagAlleleBits* m_bits = nullptr;
};
