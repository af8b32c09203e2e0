#pragma once

#include "impute/engine/graph/DagLevel.h"
#include "impute/io/HapPairs.h"

#include <QVector>

#include <vector>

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

    // Level of marker 0 from all haplotypes of the pairs.
    DagBuildLevel(const HapPairs& pairs, const QVector<float>& hapWeights);
    // Level of the marker after prev's, continuing prev's haplotype lists.
    DagBuildLevel(const HapPairs& pairs, DagBuildLevel* prev);

    DagBuildLevel(const DagBuildLevel&) = delete;
    DagBuildLevel& operator=(const DagBuildLevel&) = delete;

    int nParentNodes() const { return m_nParents; }
    int nEdges() const { return int(m_edgeParent.size()); }
    bool isTail() const { return next == nullptr; }
    // Sum of the weights of p's out-edges, in symbol order.
    float parentWeight(int p) const;
    // Number of out-edges of parent node p.
    int nOutEdges(int p) const;

    // The edge leaving parent node p with symbol s, or -1.
    int childEdge(int symbol, int parent) const { return m_rows[slot(symbol, parent)].edge; }
    // Edge fields; a deleted edge has parent, child and symbol -1, weight 0.
    int edgeParent(int e) const { return m_edgeParent[size_t(e)]; }
    int edgeChild(int e) const { return isDeleted(e) ? -1 : m_edgeChild[size_t(e)]; }
    int edgeSymbol(int e) const { return isDeleted(e) ? -1 : m_edgeSymbol[size_t(e)]; }
    float edgeWeight(int e) const;
    // In-edge list of child node c (numbered 0 .. nEdges() - 1), -1 ending
    // it; a merged-away or never created node has no first in-edge.
    int firstInEdge(int c) const { return m_firstInEdge[size_t(c)]; }
    int nextInEdge(int e) const { return m_nextInEdge[size_t(e)]; }
    // Haplotype list of child node c, held by the tail level only.
    bool hasHaplotypeLists() const { return !m_firstHap.empty(); }
    int firstHap(int c) const { return m_firstHap[size_t(c)]; }
    int nextHap(int h) const { return m_nextHap[size_t(h)]; }

    void dropHaplotypeLists();
    DagLevel toDagLevel() const;

    // Merges child node `merged` into `survivor` (this level is the one
    // above the merged nodes): merged's in-edges lead to survivor.
    void mergeChildNodes(int survivor, int merged);

    // Raw rows for the similarity traversals, which read many levels per
    // pair. The rows are never resized after construction, so the pointer
    // stays valid while merges rewrite their entries.
    const Slot* rowData() const { return m_rows.data(); }

    DagBuildLevel* next = nullptr;
    DagBuildLevel* prev = nullptr;
    int markerIndex = 0;
    int nAlleles = 0;
    int capacity = 0;  // number of haplotypes
    QVector<float> hapWeights;

private:
    friend class DagSubtreeMerge;

    size_t slot(int symbol, int parent) const
    {
        return size_t(parent) * size_t(nAlleles) + size_t(symbol);
    }
    bool isDeleted(int e) const { return m_edgeParent[size_t(e)] == -1; }
    void addEdge(Slot& slot, int parent, int symbol, int hap, float weight);
    void addHapToEdge(Slot& slot, int hap, float weight);
    void mergeHaplotypeLists(int keptNode, int removedNode);
    void finish();

    int m_nParents = 0;
    // Row p holds p's child edges by symbol.
    std::vector<Slot> m_rows;
    std::vector<int> m_edgeParent;
    std::vector<int> m_edgeChild;
    std::vector<int> m_edgeSymbol;
    std::vector<int> m_firstInEdge;
    std::vector<int> m_nextInEdge;
    // Haplotype lists of the child nodes; the last entry of each list is
    // kept so that lists are joined without walking them.
    std::vector<int> m_firstHap;
    std::vector<int> m_lastHap;
    std::vector<int> m_nextHap;
};

// Merges the subtree below one parent node of a level into another's, depth
// first in symbol order down to the tail, as one loop over the levels' rows:
// edges with a symbol only the merged node has move to the survivor, edges
// both have are joined (weights added, the merged one deleted) and their
// children merged in turn, and at the tail the haplotype lists are joined,
// the merged node's first. The frame stack is kept across merges.
class DagSubtreeMerge
{
public:
    void run(DagBuildLevel& L, int survivor, int merged);

private:
    struct Frame
    {
        DagBuildLevel* level;
        int symbol;
        int node1;
        int node2;
    };
    std::vector<Frame> m_stack;
};
