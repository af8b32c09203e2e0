#include "impute/engine/graph/DagChains.h"

#include "impute/engine/graph/DagLookAhead.h"

#include <algorithm>
#include <limits>

void DagAlleleBits::addMarker(int marker, const quint16* alleles)
{
    const int w = marker >> 6;
    while (m_endWord <= w) {
        if (m_endWord - m_firstWord == int(m_ring.size()))
            grow();
        // A new word, all zero, in a slot a dropped word left empty.
        m_ring[size_t(m_endWord & m_mask)].assign(size_t(m_nHaplotypes), 0);
        ++m_endWord;
    }
    quint64* bits = m_ring[size_t(w & m_mask)].data();
    const quint64 one = quint64(1) << (marker & 63);
    for (int h = 0; h < m_nHaplotypes; ++h)
        if (alleles[h] != 0)
            bits[h] |= one;
}

void DagAlleleBits::grow()
{
    // Twice the slots, the words kept at their new places; the arrays move.
    const int nSlots = std::max(2, 2 * int(m_ring.size()));
    std::vector<std::vector<quint64>> ring(static_cast<size_t>(nSlots));
    for (int w = m_firstWord; w < m_endWord; ++w)
        ring[size_t(w & (nSlots - 1))].swap(m_ring[size_t(w & m_mask)]);
    m_ring.swap(ring);
    m_mask = nSlots - 1;
}

void DagAlleleBits::dropBefore(int marker)
{
    while (m_firstWord < m_endWord && (m_firstWord + 1) * 64 <= marker) {
        // Freed at once: the look-ahead holds no more words than it spans.
        std::vector<quint64>().swap(m_ring[size_t(m_firstWord & m_mask)]);
        ++m_firstWord;
    }
}

namespace {

constexpr qint64 nodeBudget = 64 * 2048;

using Slot = DagBuildLevel::Slot;
using ChainEnd = DagBuildLevel::ChainEnd;

// Makes the chain ends of the nodes of level X (at depth k) from the live
// edges of the level above: edge e of weight w leads to node e, whose only
// in-edge it is.
class ChainEndMaker
{
public:
    ChainEndMaker(const DagLookAhead& lookAhead, int k)
        : m_X(lookAhead.level(k)),
          m_below(k < lookAhead.depth() - 1 && m_X.nAlleles == 2 ? lookAhead.level(k + 1).chainEnds
                                                                  : nullptr)
    {
    }
    // Node e, whose in-edge weighs w.
    void make(int e, float w) const
    {
        ChainEnd& end = m_X.chainEnds[e];
        if (m_below) {
            // A node of one edge is a cell of that edge.
            if (!m_X.cells) {
                const Slot* row = m_X.rows + size_t(e) * 2;
                const bool first = row[0].edge != -1;
                if (first != (row[1].edge != -1) && row[first ? 0 : 1].weight == w) {
                    const int child = row[first ? 0 : 1].edge;
                    end.continueTo(child, m_below[child]);
                    return;
                }
            } else {
                const DagBuildLevel::Cell cell = m_X.cells[e];
                if (cell.code >= 0) {  // an edge of the in-weight, w
                    end.continueTo(cell.code >> 1, m_below[cell.code >> 1]);
                    return;
                }
            }
        }
        end.endAt(e);
    }

private:
    const DagLookAhead::Level& m_X;
    const ChainEnd* m_below;
};

}  // namespace

void DagChainEnds::refresh(const DagLookAhead& lookAhead, int firstDepth, int lastDepth)
{
    // The tail's nodes end where they are, as they were made and as merges
    // leave them: its ends need no refresh.
    lastDepth = std::min(lastDepth, lookAhead.depth() - 2);
    for (int k = lastDepth; k >= std::max(firstDepth, 1); --k) {
        // Every live node of level k is the child of one edge above, of the
        // same number.
        const DagLookAhead::Level& up = lookAhead.level(k - 1);
        if (!lookAhead.level(k).chainEnds)
            continue;
        const ChainEndMaker maker(lookAhead, k);
        const int nNodes = up.level->nParentNodes();
        if (!up.cells) {
            const size_t nSlots = size_t(nNodes) * size_t(up.nAlleles);
            for (size_t q = 0; q < nSlots; ++q) {
                const Slot& slot = up.rows[q];
                if (slot.edge != -1)
                    maker.make(slot.edge, slot.weight);
            }
            continue;
        }
        // The in-weights of the level above are not at hand: its edges of
        // them weigh NaN, which leaves a level of rows below with shorter
        // chains (a level of cells reads no weight).
        const float unknown = std::numeric_limits<float>::quiet_NaN();
        Slot scratch[2];
        for (int n = 0; n < nNodes; ++n) {
            const Slot* row = up.row(n, unknown, scratch);
            for (int s = 0; s < 2; ++s)
                if (row[s].edge != -1)
                    maker.make(row[s].edge, row[s].weight);
        }
    }
}

void DagChainEnds::extend(const DagLookAhead& lookAhead, int firstDepth, int oldTailDepth)
{
    refresh(lookAhead, oldTailDepth, lookAhead.depth() - 1);
    const int oldTail = lookAhead.level(oldTailDepth).markerIndex;
    // Each level up costs a pass over its nodes: wide levels take fewer.
    qint64 budget = nodeBudget;
    for (int k = oldTailDepth - 1; k >= std::max(firstDepth, 1) && budget > 0; --k) {
        // A node whose chain ended at the old tail passes: its chain goes on
        // by its only edge, whose child's end is up to date.
        const DagLookAhead::Level& X = lookAhead.level(k);
        const ChainEnd* below = lookAhead.level(k + 1).chainEnds;
        if (!X.chainEnds || !below)
            break;  // the ends above are made from these
        const int nNodes = X.level->nParentNodes();
        budget -= nNodes;
        for (int n = 0; n < nNodes; ++n) {
            if (X.markerIndex + X.chainEnds[n].levels != oldTail)
                continue;
            Slot scratch[2];
            const Slot* row = X.row(n, 0.0f, scratch);  // only the edges are read
            const int child = row[0].edge != -1 ? row[0].edge : row[1].edge;
            if (child != -1)
                X.chainEnds[n].continueTo(child, below[child]);
        }
    }
}
