#pragma once

#include "impute/engine/graph/DagLevel.h"
#include "impute/io/model/HapPairs.h"

#include <QList>
#include <QVector>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

// An allocator whose resize leaves new elements of a trivial type
// uninitialized, for arrays that are written in full right after.
template <typename T>
struct UninitializedAllocator : std::allocator<T>
{
    template <typename U>
    struct rebind
    {
        using other = UninitializedAllocator<U>;
    };
    UninitializedAllocator() = default;
    template <typename U>
    UninitializedAllocator(const UninitializedAllocator<U>&) noexcept
    {
    }
    template <typename U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible<U>::value)
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};


// One level of a graph under construction, in working form: a prefix tree
// level whose child nodes are numbered by the edge that created them, linked
// to its neighbours in the chain of look-ahead levels. Deleted edges stay in
// place (weight 0, ids -1) until the level is converted to a DagLevel.
//
// The similarity traversals and subtree merges go down many levels per
// pair, reading at each level two nodes' edges of all symbols, so the
// layout keeps what one step reads together: a parent node's row holds,
// per symbol, its child edge and that edge's weight. A level that is not
// above the nodes being merged has never had its child nodes merged, so
// the child of its edge e is node e: a step needs no other array.
class DagBuildLevel
{
public:
    // One symbol of a parent node's row: the edge (-1 when none) and its
    // weight (0 when none).
    struct Slot
    {
        int edge;
        float weight;
    };
    // A parent node's edges on a level of two alleles, in four bytes: deep
    // in a look-ahead nearly every node has one edge, of the weight the node
    // came in with, and a row of two slots per node was most of the build's
    // memory. The weight a node p came in with is that of edge p of the
    // level above (its in-weight), which every reader of a cell has at hand.
    // Its one edge of its in-weight (code 2 * edge + symbol), no edge (code
    // -1), or the row of its edges among the level's branch rows (code -2 -
    // row), for a node of two edges or of one edge that weighs otherwise.
    struct Cell
    {
        int code;
    };
    // Levels of two alleles with more parent nodes than this are made as
    // cells (every one by default; a test sets more to keep rows).
    static int cellsAbove;
    // Levels with more parent nodes than this, and graphs of more
    // haplotypes than this, keep no chain ends: their fields are 16 bits.
    static constexpr int widestLevelWithChains = 4096;
    static constexpr int mostChainedHaplotypes = 65536;
    // Graphs of more haplotypes than this keep no node hints per haplotype:
    // a level's hints would cost more than its rows.
    static constexpr int mostHintedHaplotypes = 16384;
    // Where the chain of single-edge nodes from a parent node ends (see
    // DagChainEnds): the node there, that many levels below this one; and
    // one of this node's haplotypes. Read together, as a traversal that
    // finds the node passing needs both, in six bytes: the look-ahead keeps
    // one per node of most of its levels.
    struct ChainEnd
    {
        quint16 node;
        quint16 levels;
        quint16 rep;

        // The chain ends at this node, node n of its level.
        void endAt(int n)
        {
            node = quint16(n);
            levels = 0;
        }
        // The chain goes on by this node's only edge to node child, whose
        // end is childEnd: that end, a level further down; or the child
        // itself, a shorter end, when that is too far down to count.
        void continueTo(int child, const ChainEnd& childEnd)
        {
            if (childEnd.levels == 0xffff) {
                node = quint16(child);
                levels = 1;
            } else {
                node = childEnd.node;
                levels = quint16(childEnd.levels + 1);
            }
        }
    };

    // Level of marker 0 from all haplotypes of the pairs.
    DagBuildLevel(const HapPairs& pairs, const QVector<float>& hapWeights);
    // Level of the marker after prev's, continuing prev's haplotype lists.
    DagBuildLevel(const HapPairs& pairs, DagBuildLevel* prev);
    // The same from the marker's alleles by haplotype (alleles[h] of
    // haplotype h) and the marker's allele count.
    DagBuildLevel(const quint16* alleles, int nAlleles, const QVector<float>& hapWeights);
    // With spare, the level is built in the spare's arrays, and prev's
    // haplotype lists, no longer needed, go to the spare for the next level.
    DagBuildLevel(const quint16* alleles, int nAlleles, DagBuildLevel* prev,
                  DagBuildLevel* spare = nullptr);
    // A level that holds no graph, only arrays to build the next one in.
    DagBuildLevel() = default;

    DagBuildLevel(const DagBuildLevel&) = delete;
    DagBuildLevel& operator=(const DagBuildLevel&) = delete;

    int nParentNodes() const { return m_nParents; }
    int nEdges() const { return m_nEdges; }
    bool isTail() const { return next == nullptr; }
    // Sum of the weights of p's out-edges, in symbol order.
    float parentWeight(int p) const;
    // Number of out-edges of parent node p; asked of every node of a level
    // once it is the one merged, so kept where it inlines.
    int nOutEdges(int p) const
    {
        Slot scratch[2];
        const Slot* row = edgesOf(p, scratch);
        int count = 0;
        for (int s = 0; s < nAlleles; ++s)
            count += row[s].edge != -1;
        return count;
    }

    // The edge leaving parent node p with symbol s, or -1.
    int childEdge(int symbol, int parent) const
    {
        Slot scratch[2];
        return edgesOf(parent, scratch)[symbol].edge;
    }
    // A level of cells made a level of rows again, for the levels near the
    // one being merged: their nodes branch often, and a branch row is a
    // second cache miss after the cell. The level above gives the
    // in-weights. With spare, the rows array may be the spare's (one a
    // finished level left).
    void cellsToRows(DagBuildLevel* spare = nullptr);
    // The branch rows of a level of cells; they move when a merge adds one.
    Slot* branchRows() { return m_branchRows.data(); }
    const Slot* branchRows() const { return m_branchRows.data(); }
    // Whether the rows are kept as cells (levels of two alleles).
    bool hasCells() const { return !m_cells.empty(); }
    // The rows, nAlleles slots per parent node, on a level without cells;
    // none on a level of cells.
    const Slot* rawRows() const { return m_cells.empty() ? m_rows.data() : nullptr; }
    // Parent node p's row of nAlleles slots: the level's own, or made up
    // in scratch (two slots) from p's cell. On a level of cells this reads
    // p's in-weight from the levels above: for single nodes, not traversals.
    const Slot* rowOf(int p, Slot* scratch) const
    {
        if (m_cells.empty())
            return m_rows.data() + slot(0, p);
        const Cell cell = m_cells[size_t(p)];
        return expandCell(cell, cell.code >= 0 ? inWeight(p) : 0.0f, m_branchRows.data(), scratch);
    }
    // A row of two slots as the cell of a node of in-weight w; a row that
    // needs a branch row gives code -2.
    static Cell cellOf(const Slot* row, float w)
    {
        const bool first = row[0].edge != -1;
        const bool second = row[1].edge != -1;
        if (!first && !second)
            return {-1};
        const Slot& only = row[first ? 0 : 1];
        if (first != second && sameWeight(only.weight, w))
            return {2 * only.edge + (first ? 0 : 1)};
        return {-2};
    }
    // The row of a node of in-weight w from its cell.
    static const Slot* expandCell(Cell cell, float w, const Slot* branchRows, Slot* scratch)
    {
        if (cell.code <= -2)
            return branchRows + size_t(-2 - cell.code) * 2;
        if (cell.code == -1) {
            scratch[0] = scratch[1] = {-1, 0.0f};
            return scratch;
        }
        const int symbol = cell.code & 1;
        scratch[symbol] = {cell.code >> 1, w};
        scratch[1 - symbol] = {-1, 0.0f};
        return scratch;
    }
    // Bit for bit: a weight made up from a cell must be the one it replaced.
    static bool sameWeight(float a, float b)
    {
        quint32 x;
        quint32 y;
        std::memcpy(&x, &a, sizeof x);
        std::memcpy(&y, &b, sizeof y);
        return x == y;
    }
    // For a merge that rewrote parent node p's row (made from its cell, or
    // p's branch row written in place), p's in-weight now being w: the row
    // as p's cell. Allocates a branch row for a node that needs one, which
    // moves the branch rows: a row read before from them is stale afterwards.
    void storeRow(int p, const Slot* row, float w);
    // Edge fields; a deleted edge has parent, child and symbol -1, weight 0.
    int edgeParent(int e) const { return isDeleted(e) ? -1 : parents()[size_t(e)]; }
    // For a subtree merge that moves edge e to parent p.
    void setEdgeParent(int e, int p)
    {
        if (!m_edgeParent.empty())
            m_edgeParent[size_t(e)] = p;
    }
    int edgeChild(int e) const { return isDeleted(e) ? -1 : childOf(e); }
    // The same for an edge known to be live, without looking for its slot:
    // in the middle of a merge a level of cells has rows not yet stored.
    int liveEdgeChild(int e) const { return childOf(e); }
    int edgeSymbol(int e) const { return symbolOf(e); }
    float edgeWeight(int e) const;
    // In-edge list of child node c (numbered 0 .. nEdges() - 1), -1 ending
    // it; a merged-away node has no first in-edge.
    int firstInEdge(int c) const
    {
        const int e = isUnmerged() ? c : m_firstInEdge[size_t(c)];
        return e == -1 || isDeleted(e) ? -1 : e;
    }
    int nextInEdge(int e) const { return isUnmerged() ? -1 : m_nextInEdge[size_t(e)]; }
    // Haplotype list of child node c, held by the tail level only.
    bool hasHaplotypeLists() const { return !m_firstHap.empty(); }
    int firstHap(int c) const { return m_firstHap[size_t(c)]; }
    int nextHap(int h) const { return m_nextHap[size_t(h)]; }

    // For a merge that joined edges at the tail into edge e, of weight w.
    void setTailEdgeWeight(int e, float w) { m_tailWeights[size_t(e)] = w; }

    // Clears the rows of the nodes no live edge of the level above leads to,
    // that level having none such itself: a subtree merge leaves the inner
    // nodes of a chain it cut off as they were (see DagSubtreeMerge), and
    // this pass clears them before the level is read node by node. reached
    // is scratch.
    void clearCutOffNodes(std::vector<char>* reached);
    // Drops what only the tail keeps: its haplotype lists and edge weights.
    void dropHaplotypeLists();
    // Keeps the arrays of a finished level for the next one built with this
    // level as spare: a build makes and finishes a level per marker, and
    // fresh arrays each time would cost an allocation, a fill and often
    // page faults per array.
    void keepArraysOf(DagBuildLevel& finished);
    DagLevel toDagLevel() const;

    // Merges child node `merged` into `survivor` (this level is the one
    // above the merged nodes): merged's in-edges lead to survivor.
    void mergeChildNodes(int survivor, int merged);
    // Joins the haplotype lists of two child nodes of the tail, the removed
    // node's first.
    void mergeHaplotypeLists(int keptNode, int removedNode);

    // Raw arrays for the similarity traversals and subtree merges, which
    // read many levels per pair. They are never resized after construction,
    // so the pointers stay valid while merges rewrite their entries.
    // (The similarity traversals and subtree merges read the raw arrays
    // through DagLookAhead: they are never resized after construction, so
    // the pointers stay valid while merges rewrite their entries.)

    DagBuildLevel* next = nullptr;
    DagBuildLevel* prev = nullptr;
    int markerIndex = 0;
    int nAlleles = 0;
    int capacity = 0;  // number of haplotypes
    QVector<float> hapWeights;

private:
    friend class DagLookAhead;
    friend class DagFinishedLevels;

    size_t slot(int symbol, int parent) const
    {
        return size_t(parent) * size_t(nAlleles) + size_t(symbol);
    }
    // Parent node p's row with the right edges, weights left out where
    // they would be read from the levels above.
    const Slot* edgesOf(int p, Slot* scratch) const
    {
        if (m_cells.empty())
            return m_rows.data() + slot(0, p);
        return expandCell(m_cells[size_t(p)], 0.0f, m_branchRows.data(), scratch);
    }
    // The weight parent node p came in with: edge p's of the level above.
    float inWeight(int p) const;
    // Every edge's weight (0 for a deleted one) into weights.
    void edgeWeights(std::vector<float>* weights) const;
    // A live edge sits in one slot of its parent's row, which gives its
    // symbol: no symbol array is kept, the look-ahead's levels are many.
    // A subtree merge deletes an edge by clearing its slot only (its parent
    // is merged away and never gets an edge again), so that a merge step
    // writes nothing but the two rows it reads; a deleted edge has no slot.
    int symbolOf(int e) const
    {
        const int parent = parents()[size_t(e)];
        if (parent == -1)
            return -1;
        Slot scratch[2];
        const Slot* row = edgesOf(parent, scratch);
        for (int s = 0; s < nAlleles; ++s)
            if (row[s].edge == e)
                return s;
        return -1;
    }
    bool isDeleted(int e) const { return symbolOf(e) == -1; }
    // Each edge's parent node, -1 for a deleted edge. Only the levels that
    // are merged ask for them, so they are read off the rows then, not kept
    // beside every level of the look-ahead; asked on the merging thread
    // only, never by the scorers.
    const std::vector<int>& parents() const;
    // Until a merge reaches a level, the child of its edge e is node e, whose
    // only in-edge is e: the in-edge lists and children are made then. Most
    // levels of a long look-ahead are never merged and never need them.
    bool isUnmerged() const { return m_edgeChild.empty(); }
    int childOf(int e) const { return isUnmerged() ? e : m_edgeChild[size_t(e)]; }
    void addEdge(Slot& slot, int hap, float weight);
    void addHapToEdge(Slot& slot, int hap, float weight);
    // Parent node c's edges on a marker of two alleles, into row and the
    // lists sized for them, from the haplotypes of its list (from first on,
    // predNext linking them); nEdges counts the edges made.
    void splitByTwoAlleles(int c, int first, const int* predNext, const quint16* alleles,
                           const float* w, quint16* nodeOfHap, int* nEdges, Slot* row);
    // Takes the spare's arrays, sizes kept, contents left to be overwritten.
    void takeArraysOf(DagBuildLevel& spare);

    int m_nParents = 0;
    int m_nEdges = 0;
    // Row p holds p's child edges by symbol; on a level of two alleles
    // only while the level is made, then p's cell.
    std::vector<Slot, UninitializedAllocator<Slot>> m_rows;
    std::vector<Cell, UninitializedAllocator<Cell>> m_cells;
    std::vector<Slot> m_branchRows;  // two slots a row
    mutable std::vector<int> m_edgeParent;  // empty until parents() is asked
    std::vector<int> m_edgeChild;
    std::vector<int> m_firstInEdge;
    std::vector<int> m_nextInEdge;
    // Haplotype lists of the child nodes; the last entry of each list is
    // kept so that lists are joined without walking them.
    std::vector<int, UninitializedAllocator<int>> m_firstHap;
    std::vector<int, UninitializedAllocator<int>> m_lastHap;
    std::vector<int, UninitializedAllocator<int>> m_nextHap;
    // The weights of the edges, while the level is the tail: the in-weights
    // of the next level's nodes, which its cells leave out.
    std::vector<float, UninitializedAllocator<float>> m_tailWeights;
    // Per parent node: where its chain ends (itself until the chains are
    // refreshed) and one of its haplotypes.
    std::vector<ChainEnd, UninitializedAllocator<ChainEnd>> m_chainEnds;
    // Per haplotype, the parent node it was in when the level was made, on
    // levels with chain ends and not too many haplotypes: a merge going down
    // two chains reads where their haplotypes pass levels below and asks
    // for those rows ahead. A hint only (merges move haplotypes to other
    // nodes); the merge follows the rows themselves.
    std::vector<quint16, UninitializedAllocator<quint16>> m_nodeOfHap;
};

// Finished levels, each made into its DagLevel as it is appended, in the
// blocks of one arena: the blocks are mapped apart from the heap, so the
// levels leave no holes in the working memory freed around them, and no
// copy of all edges waits for the end of the build.
class DagFinishedLevels
{
public:
    void append(const DagBuildLevel& level);
    // The DagLevels in order, node numbers made dense.
    QList<DagLevel> toDagLevels() const;

private:
    DagLevelArena m_arena;
    std::vector<DagLevel> m_levels;
    // The live edges of the level being appended, and the slot of each of
    // its edges (-1 for a deleted one) with its weight.
    std::vector<int> m_parents;
    std::vector<int> m_children;
    std::vector<int> m_symbols;
    std::vector<float> m_weights;
    std::vector<int> m_slotOfEdge;
    std::vector<float> m_weightOfEdge;
    std::vector<int> m_rank;
};

// Finished levels made into DagLevels in order, on a thread of their own if
// asked: nothing the merges read is left in a finished level, so its
// conversion need not hold up the merges of the next one. A level handed
// over comes back once converted, to give its arrays to the levels built
// after it.
class DagLevelFinisher
{
public:
    explicit DagLevelFinisher(bool onThread);
    ~DagLevelFinisher();
    DagLevelFinisher(const DagLevelFinisher&) = delete;
    DagLevelFinisher& operator=(const DagLevelFinisher&) = delete;

    // Takes a finished level, unlinked from the levels below.
    void finish(DagBuildLevel* level);
    // Gives the arrays of the levels converted so far to spare and deletes
    // the levels.
    void recycle(DagBuildLevel* spare);
    // Waits for every level handed over; the DagLevels in order.
    QList<DagLevel> toDagLevels();

private:
    static constexpr size_t mostWaiting = 2;

    void convertInTurn();

    DagFinishedLevels m_levels;
    std::mutex m_mutex;
    std::condition_variable m_handedOver;
    std::condition_variable m_converted;
    std::deque<DagBuildLevel*> m_waiting;
    std::vector<DagBuildLevel*> m_done;
    bool m_converting = false;
    bool m_closing = false;
    std::thread m_thread;
};
