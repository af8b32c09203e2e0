#include "impute/engine/graph/DagSubtreeMerge.h"

#include "impute/engine/CachePrefetch.h"

#include <algorithm>

namespace {

// Pairs whose rows are requested ahead of the one being merged.
constexpr size_t prefetchDistance = 16;

// Also the survivor's chain end, written on the way down or back up: a
// long merge's writes to lines not yet in the cache would otherwise fill
// the store queue and stall it.
void prefetchRows(const DagLookAhead::Level& X, int node1, int node2)
{
    prefetchLine(X.address(node1));
    prefetchLine(X.address(node2));
    if (X.chainEnds)
        prefetchLine(X.chainEnds + node1);
}

// Levels below a pair whose rows are requested ahead, and twice as far for
// the node hints that give their addresses.
constexpr int chainAhead = 12;

// Going down, each row's address comes from the row above, so its misses
// would come one after another. A haplotype of each node of a pair tells
// where the pair passes levels below (the node each was in when its level
// was made), so those rows are requested ahead; a wrong hint costs one
// wasted request, a haplotype of -1 none.
void prefetchChains(const DagLookAhead& lookAhead, int depth, int hap1, int hap2)
{
    const int far = depth + 2 * chainAhead;
    if (far < lookAhead.depth()) {
        const quint16* hints = lookAhead.level(far).nodeOfHap;
        if (hints) {
            if (hap1 != -1)
                prefetchLine(hints + hap1);
            if (hap2 != -1)
                prefetchLine(hints + hap2);
        }
    }
    const int near = depth + chainAhead;
    if (near < lookAhead.depth()) {
        const DagLookAhead::Level& N = lookAhead.level(near);
        if (N.nodeOfHap) {
            if (hap1 != -1)
                prefetchLine(N.address(N.nodeOfHap[hap1]));
            if (hap2 != -1)
                prefetchLine(N.address(N.nodeOfHap[hap2]));
        }
    }
}

using Level = DagLookAhead::Level;

// The symbol of node n's only edge when it keeps the node's in-weight w, or
// -1; on a level of two alleles.
int passingSymbol(const Level& X, int n, float w)
{
    if (X.cells) {
        const int code = X.cells[n].code;
        return code >= 0 ? code & 1 : -1;
    }
    const DagBuildLevel::Slot* row = X.rows + size_t(n) * 2;
    const bool first = row[0].edge != -1;
    if (first == (row[1].edge != -1) || !(row[first ? 0 : 1].weight == w))
        return -1;
    return first ? 0 : 1;
}

// Whether node n at depth k, of in-weight w, passes as DagChainEnds has it.
bool passesAt(const DagLookAhead& lookAhead, int k, int n, float w)
{
    if (k >= lookAhead.depth() - 1)
        return false;
    const Level& X = lookAhead.level(k);
    return X.nAlleles == 2 && X.chainEnds && lookAhead.level(k + 1).chainEnds
        && passingSymbol(X, n, w) != -1;
}

}  // namespace

int DagSubtreeMerge::jumpAlongChains(const DagLookAhead& lookAhead, int depth)
{
    // Down such a stretch nothing changes on the survivor's side: its cells
    // stay, the joined weight being again its in-weight. Of the merged
    // node's chain only the first cell is cleared: that cuts the rest off,
    // which no traversal reaches and the level's upkeep clears once it is
    // the first of the look-ahead (DagBuildLevel::clearCutOffNodes). So
    // only the chains' ends and their haplotypes' alleles are read, unless
    // a node at the stretch's end is not a chain end (it is then found by
    // going down its chain) or the survivor's chain ends must be remade.
    using ChainEnd = DagBuildLevel::ChainEnd;
    const int tailDepth = lookAhead.depth() - 1;
    const Level& X = lookAhead.level(depth);
    if (depth >= tailDepth || !X.cells || !X.chainEnds || !lookAhead.level(depth + 1).chainEnds)
        return depth;
    Pair& pair = m_pairs[0];
    const int symbol = passingSymbol(X, pair.node1, pair.inWeight1);
    if (symbol == -1 || passingSymbol(X, pair.node2, pair.inWeight2) != symbol)
        return depth;
    const ChainEnd end1 = X.chainEnds[pair.node1];
    const ChainEnd end2 = X.chainEnds[pair.node2];
    if (end1.levels == 0 || end2.levels == 0)
        return depth;
    const int base = X.markerIndex;
    const int limit = std::min(int(end1.levels), int(end2.levels));
    int last =
        depth + lookAhead.alleleBits()->firstDifference(end1.rep, end2.rep, base + 1, base + limit)
        - base;
    // The stretch stops short of a level of rows: a survivor's row there
    // holds its weight, which the merge changes.
    for (int k = depth + 1; k < last; ++k)
        if (!lookAhead.level(k).cells)
            last = k;
    // The survivor's chain ends below lie no further than its own end when
    // that is where the stretch ends and it does not pass: they stay valid.
    // Otherwise they are remade from below, as level by level.
    const bool walk1 =
        last != depth + end1.levels || passesAt(lookAhead, last, end1.node, pair.inWeight1);
    const bool walk2 = last != depth + end2.levels;
    const Level& end = lookAhead.level(last);
    if (!walk1)
        prefetchRows(end, end1.node, end1.node);
    if (!walk2)
        prefetchRows(end, end2.node, end2.node);
    int node1 = walk1 ? pair.node1 : int(end1.node);
    int node2 = walk2 ? pair.node2 : int(end2.node);
    if (walk1 || walk2) {
        // Each node comes from the cell above it: the rows ahead are asked
        // for by the haplotypes' hints, as in a merge level by level.
        // Those of the first levels at once: going down, each would wait
        // for the one above.
        for (int k = depth + 1; k <= std::min(last, depth + 2 * chainAhead); ++k) {
            if (lookAhead.level(k).nodeOfHap) {
                if (walk1)
                    prefetchLine(lookAhead.level(k).nodeOfHap + end1.rep);
                if (walk2)
                    prefetchLine(lookAhead.level(k).nodeOfHap + end2.rep);
            }
        }
        for (int k = depth + 1; k < std::min(last, depth + chainAhead); ++k) {
            const Level& N = lookAhead.level(k);
            if (walk1 && N.nodeOfHap)
                prefetchRows(N, N.nodeOfHap[end1.rep], N.nodeOfHap[end1.rep]);
            if (walk2 && N.nodeOfHap)
                prefetchLine(N.address(N.nodeOfHap[end2.rep]));
        }
        for (int k = depth; k < last; ++k) {
            if (k + 2 * chainAhead <= last && lookAhead.level(k + 2 * chainAhead).nodeOfHap) {
                const quint16* hints = lookAhead.level(k + 2 * chainAhead).nodeOfHap;
                if (walk1)
                    prefetchLine(hints + end1.rep);
                if (walk2)
                    prefetchLine(hints + end2.rep);
            }
            if (k + chainAhead <= last) {
                const Level& N = lookAhead.level(k + chainAhead);
                if (walk1 && N.nodeOfHap)
                    prefetchRows(N, N.nodeOfHap[end1.rep], N.nodeOfHap[end1.rep]);
                if (walk2 && N.nodeOfHap)
                    prefetchLine(N.address(N.nodeOfHap[end2.rep]));
            }
            const Level& K = lookAhead.level(k);
            if (walk1) {
                const int child = K.cells[node1].code >> 1;
                m_merged.push_back({k, node1, child});
                node1 = child;
            }
            if (walk2)
                node2 = K.cells[node2].code >> 1;
        }
    }
    X.cells[pair.node2] = {-1};
    pair.node1 = node1;
    pair.node2 = node2;
    pair.hap1 = end1.rep;
    pair.hap2 = end2.rep;
    return last;
}

void DagSubtreeMerge::run(const DagLookAhead& lookAhead, int survivor, int merged)
{
    // Level by level. Every row is a cache miss on a look-ahead of hundreds
    // of levels, and going depth first each miss waits for the one above
    // it; a level's pairs are all known before any is merged, so their rows
    // are requested ahead, many misses at once. The order does not change
    // the result: the pairs of a level have distinct nodes on either side,
    // so each row, joined weight, moved edge and haplotype list is written
    // by exactly one pair. Edge e's child is node e on these levels, so a
    // pair's children are the pair of its joined edges.
    using Slot = DagBuildLevel::Slot;
    const int tailDepth = lookAhead.depth() - 1;
    const bool keepChains = lookAhead.alleleBits() != nullptr;
    m_pairs.clear();
    m_merged.clear();
    // The first level keeps rows (see DagLookAhead): its nodes' in-weights
    // are not needed.
    m_pairs.push_back({survivor, merged, 0.0f, 0.0f, 0.0f, -1, -1});
    const DagAlleleBits* bits = lookAhead.alleleBits();
    for (int depth = 0; !m_pairs.empty(); ++depth) {
        if (keepChains && depth > 0 && m_pairs.size() == 1)
            depth = jumpAlongChains(lookAhead, depth);
        const DagLookAhead::Level& X = lookAhead.level(depth);
        const bool isTail = depth == tailDepth;
        const DagLookAhead::Level* below = isTail ? nullptr : &lookAhead.level(depth + 1);
        const int nAlleles = X.nAlleles;
        m_next.clear();
        const size_t nPairs = m_pairs.size();
        for (size_t i = 0; i < nPairs; ++i) {
            if (i + prefetchDistance < nPairs)
                prefetchRows(X, m_pairs[i + prefetchDistance].node1,
                             m_pairs[i + prefetchDistance].node2);
            const int node1 = m_pairs[i].node1;
            const int node2 = m_pairs[i].node2;
            // On a level of cells the rows are made up here and stored
            // back below, the merged node's first: it only loses edges, so
            // storing it never moves the branch rows that row1 may lie in.
            Slot scratch1[2];
            Slot scratch2[2];
            const Pair& pair = m_pairs[i];
            // The rows ahead of the pair's haplotypes (see prefetchChains).
            int hap1 = pair.hap1;
            int hap2 = pair.hap2;
            if (bits && X.chainEnds) {
                if (hap1 == -1)
                    hap1 = X.chainEnds[node1].rep;
                if (hap2 == -1)
                    hap2 = X.chainEnds[node2].rep;
            }
            if (bits)
                prefetchChains(lookAhead, depth, hap1, hap2);
            // A node that did not pass ends where it is already.
            const bool mayPass = !X.cells || X.cells[node1].code >= 0;
            Slot* row1 = X.writableRow(node1, pair.inWeight1, scratch1);
            Slot* row2 = X.writableRow(node2, pair.inWeight2, scratch2);
            for (int sym = 0; sym < nAlleles; ++sym) {
                const int e2 = row2[sym].edge;
                if (e2 == -1)
                    continue;
                const int e1 = row1[sym].edge;
                if (e1 == -1) {
                    // The edge moves to node 1.
                    row1[sym] = row2[sym];
                    row2[sym] = {-1, 0.0f};
                    X.level->setEdgeParent(e2, node1);
                    continue;
                }
                Q_ASSERT(X.level->liveEdgeChild(e1) == e1 && X.level->liveEdgeChild(e2) == e2);
                const float w1 = row1[sym].weight;
                const float w2 = row2[sym].weight;
                row1[sym].weight = w1 + w2;
                row2[sym] = {-1, 0.0f};  // deletes e2 and with it node e2
                if (isTail) {
                    X.level->mergeHaplotypeLists(e1, e2);
                    X.level->setTailEdgeWeight(e1, row1[sym].weight);
                } else {
                    if (m_next.size() < prefetchDistance)
                        prefetchRows(*below, e1, e2);
                    // The haplotypes go on with the pair if they took its symbol.
                    const bool follows = bits && nAlleles == 2;
                    m_next.push_back(
                        {e1, e2, row1[sym].weight, w1, w2,
                         follows && hap1 != -1 && int(bits->bit(hap1, X.markerIndex)) == sym ? hap1 : -1,
                         follows && hap2 != -1 && int(bits->bit(hap2, X.markerIndex)) == sym ? hap2 : -1});
                }
            }
            if (keepChains && depth > 0 && X.chainEnds) {
                // A survivor that now passes (one edge, joined, of its
                // in-edge's weight) takes its child's chain end, made
                // later; any other ends where it is.
                const bool first = row1[0].edge != -1;
                if (nAlleles == 2 && !isTail && below->chainEnds && first != (row1[1].edge != -1)
                    && row1[first ? 0 : 1].weight == m_pairs[i].inWeight)
                    m_merged.push_back({depth, node1, row1[first ? 0 : 1].edge});
                else if (mayPass)
                    X.chainEnds[node1].endAt(node1);
            }
            // Node 2 has lost every edge; its in-weight does not matter.
            X.store(node2, row2, 0.0f);
            X.store(node1, row1, pair.inWeight);
        }
        m_pairs.swap(m_next);
    }
    // A survivor's chain end comes from its child's, made before it: down
    // a chain of survivors that is the one just made, kept at hand.
    DagBuildLevel::ChainEnd made{0, 0, 0};
    int madeDepth = -1;
    int madeNode = -1;
    for (size_t k = m_merged.size(); k-- > 0;) {
        const Merged& passing = m_merged[k];
        DagBuildLevel::ChainEnd& end = lookAhead.level(passing.depth).chainEnds[passing.node];
        if (passing.depth + 1 == madeDepth && passing.child == madeNode)
            end.continueTo(passing.child, made);
        else
            end.continueTo(passing.child,
                           lookAhead.level(passing.depth + 1).chainEnds[passing.child]);
        made = end;
        madeDepth = passing.depth;
        madeNode = passing.node;
    }
}
