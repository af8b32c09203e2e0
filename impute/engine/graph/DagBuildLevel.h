#pragma once

#include "impute/engine/graph/DagLevel.h"
#include "impute/io/HapPairs.h"

#include <QVector>

#include <vector>

// One level of a graph under construction, in working form: a prefix tree
// level whose child nodes are numbered by the edge that created them, linked
// to its neighbours in the chain of look-ahead levels. Deleted edges stay in
// place (weight 0, ids -1) until the level is converted to a DagLevel.
class DagBuildLevel
{
public:
    // Level of marker 0 from all haplotypes of the pairs.
    DagBuildLevel(const HapPairs& pairs, const QVector<float>& hapWeights);
    // Level of the marker after prev's, continuing prev's haplotype lists.
    DagBuildLevel(const HapPairs& pairs, DagBuildLevel* prev);

    DagBuildLevel(const DagBuildLevel&) = delete;
    DagBuildLevel& operator=(const DagBuildLevel&) = delete;

    int nParentNodes() const { return m_nParents; }
    int nEdges() const { return edgeWeight.size(); }
    bool isTail() const { return next == nullptr; }
    // Sum of the weights of p's out-edges, in symbol order.
    float parentWeight(int p) const;
    // Number of out-edges of parent node p.
    int nOutEdges(int p) const;

    void addEdge(int parent, int symbol, int edge, int hap, float weight);
    void trim(int nParentNodes, int nEdges);
    void dropHaplotypeLists();
    DagLevel toDagLevel() const;

    // Merge operations (this level is the one above the merged nodes).
    void mergeChildNodes(int survivor, int merged);
    // One step of a subtree merge at the cursor; returns the level where
    // the merge goes on (this, the next level, or the previous one).
    DagBuildLevel* mergeStep(DagBuildLevel* top);
    void reparentEdge(int edge, int newParent);
    void mergeEdges(int keptEdge, int removedEdge);
    void mergeHaplotypeLists(int keptNode, int removedNode);

    // Cursor of the non-recursive traversals.
    int cursorSymbol = 0;
    int cursorNode1 = -1;
    int cursorNode2 = -1;
    DagBuildLevel* next = nullptr;
    DagBuildLevel* prev = nullptr;
    int markerIndex = 0;
    int nAlleles = 0;
    int capacity = 0;  // number of haplotypes
    QVector<float> hapWeights;
    // childEdge(s, p): the edge leaving parent node p with symbol s, or -1.
    int childEdge(int symbol, int parent) const { return m_childEdges[rowStart(symbol) + parent]; }
    int& childEdge(int symbol, int parent) { return m_childEdges[rowStart(symbol) + parent]; }
    QVector<int> firstInEdge;
    QVector<int> nextInEdge;
    QVector<int> edgeParent;
    QVector<int> edgeChild;
    QVector<int> edgeSymbol;
    QVector<float> edgeWeight;
    QVector<int> firstHap;
    QVector<int> nextHap;

    // Raw views for the similarity traversals, which read many levels per
    // pair: the child edges by symbol, one row of nParentNodes() per symbol.
    // The arrays are never resized after trim(), and never shared, so the
    // pointers stay valid while merges rewrite their entries.
    const int* childEdgeData() const { return m_childEdges.data(); }
    const int* edgeChildData() const { return edgeChild.constData(); }
    const float* edgeWeightData() const { return edgeWeight.constData(); }

private:
    // One flat array, symbol-major: a level is allocated and trimmed in
    // one piece instead of one vector per symbol.
    std::vector<int> m_childEdges;
    int m_nParents = 0;

    size_t rowStart(int symbol) const { return size_t(symbol) * size_t(m_nParents); }
    void allocate(int nAllelesOfMarker, int nParents);
};
