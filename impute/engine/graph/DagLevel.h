#pragma once

#include "impute/engine/CachePrefetch.h"
#include "impute/engine/graph/DagLevelArena.h"

#include <QVector>
#include <QtGlobal>

#include <memory>

// Raw arrays of a level whose index arrays are all 16-bit: the samplers'
// hot loops read them directly, with neither a call nor a width test.
struct NarrowDagLevel {
    const quint16* children;
    const quint16* symbols;
    const quint16* outOffsets;
    const quint16* outEdges;
    const float* condEdgeProbs;
    int nEdges;
    int nParents;

    int nOutEdges(int node) const { return outOffsets[node + 1] - outOffsets[node]; }
    int outEdge(int node, int k) const { return outEdges[outOffsets[node] + k]; }
    int childNode(int edge) const { return children[edge]; }
    int symbol(int edge) const { return symbols[edge]; }
    float condEdgeProb(int edge) const { return condEdgeProbs[edge]; }
    // The parents lie just before the children, the edge weights just
    // before the conditional probabilities.
    int parentNode(int edge) const { return children[edge - nEdges]; }
    float edgeWeight(int edge) const { return condEdgeProbs[edge - nEdges]; }
    // As DagLevel::nodeWeight: the same additions in the same order.
    float nodeWeight(int node) const
    {
        float sum = 0.0f;
        for (int k = outOffsets[node], end = outOffsets[node + 1]; k < end; ++k)
            sum += edgeWeight(outEdges[k]);
        return sum;
    }

    // Asks for the cache lines of what a forward step reads (out-edge lists,
    // children, symbols, conditional probabilities), or of what a traceback
    // reads (symbols, conditional probabilities), unless the level is so
    // large that a sample touches only a small part of it. A sampler visits
    // a level once per sample, so its arrays are cold; asked for a level or
    // two ahead, their misses overlap the work on the levels before.
    void prefetchForward() const
    {
        // children, outEdges, symbols and outOffsets lie back to back.
        prefetchLines(children, (3 * size_t(nEdges) + size_t(nParents) + 1) * sizeof(quint16),
                      condEdgeProbs, size_t(nEdges) * sizeof(float));
    }
    void prefetchTraceback() const
    {
        prefetchLines(symbols, size_t(nEdges) * sizeof(quint16), condEdgeProbs,
                      size_t(nEdges) * sizeof(float));
    }

private:
    static void prefetchLines(const void* a, size_t aBytes, const void* b, size_t bBytes)
    {
        const size_t line = 64;
        if (aBytes + bBytes > MaxPrefetchBytes)
            return;
        const char* p = static_cast<const char*>(a);
        for (size_t i = 0; i < aBytes; i += line)
            prefetchLine(p + i);
        prefetchLine(p + aBytes - 1);
        const char* q = static_cast<const char*>(b);
        for (size_t i = 0; i < bBytes; i += line)
            prefetchLine(q + i);
        prefetchLine(q + bBytes - 1);
    }
    // About 300 edges: beyond, a sample's few node tuples read too little of
    // the level for the whole to be worth fetching.
    static const size_t MaxPrefetchBytes = 6144;
};

// One finished level of an ImmutableDag: its edges with parent and child
// nodes, symbols and weights, plus the per-node out-edge lists in offset form
// so that a node's out-edges are reached in constant time. No sampler walks
// the graph backwards, so a node's in-edges are found by a scan instead of
// being stored.
//
// All arrays of a level lie in one read-only block of storage, index arrays
// 16-bit while every index fits (which keeps ordinary levels compact) and
// 32-bit beyond, then the edges' weights. Copies share the block.
class DagLevel
{
public:
    DagLevel() = default;
    // Four per-edge arrays of equal length (at least one edge); node numbers
    // dense at both boundaries, weights positive.
    DagLevel(const QVector<int>& parents, const QVector<int>& children, const QVector<int>& symbols,
             const QVector<float>& edgeWeights);
    // The same from n entries of each array, stored in the arena's blocks
    // (in a block of its own without one).
    DagLevel(const int* parents, const int* children, const int* symbols, const float* edgeWeights,
             int n, DagLevelArena* arena);

    int nEdges() const { return m_nEdges; }
    int nParentNodes() const { return m_nParents; }
    int nChildNodes() const { return m_nChildNodes; }

    int parentNode(int edge) const { return index(parentsAt, edge); }
    int childNode(int edge) const { return index(childrenAt, edge); }
    int symbol(int edge) const { return index(symbolsAt, edge); }
    float edgeWeight(int edge) const { return m_weights[edge]; }
    float condEdgeProb(int edge) const { return m_weights[m_nEdges + edge]; }
    // The sum of the node's out-edge weights, in edge order: not stored, it
    // is read for a node at a time.
    float nodeWeight(int node) const;
    float total() const { return m_total; }

    int nOutEdges(int node) const { return outOffset(node + 1) - outOffset(node); }
    int outEdge(int node, int k) const { return index(outEdgesAt, outOffset(node) + k); }
    int outEdgeBySymbol(int node, int symbol) const;
    // Scans the level's edges.
    int nInEdges(int node) const;
    // The k-th edge into the node, in edge order; scans the level's edges.
    int inEdge(int node, int k) const;

    // Asks for every cache line of the level's arrays unless they take more
    // than maxBytes: a sampler that reads most of a small level at each
    // visit asks for it a level ahead.
    void prefetch(size_t maxBytes) const;

    // True when some index needed more than 16 bits.
    bool isWide() const { return m_wide; }
    // The level's arrays, for a level that is not wide.
    NarrowDagLevel narrow() const;

    static const int narrowLimit = 65535;

private:
    // The index arrays in storage order, each of nEdges entries but the
    // out-edge offsets (nParentNodes + 1) last.
    enum IndexArray { parentsAt, childrenAt, outEdgesAt, symbolsAt, outOffsetsAt };

    int index(IndexArray array, int i) const
    {
        const size_t k = size_t(array) * size_t(m_nEdges) + size_t(i);
        return m_wide ? int(static_cast<const quint32*>(m_indices)[k])
                      : int(static_cast<const quint16*>(m_indices)[k]);
    }
    int outOffset(int node) const { return index(outOffsetsAt, node); }
    template <typename Index>
    void fill(Index* indices, const int* parents, const int* children, const int* symbols,
              const float* edgeWeights);

    std::shared_ptr<const char> m_block;
    const void* m_indices = nullptr;
    // Edge weights, then conditional edge probabilities.
    const float* m_weights = nullptr;
    int m_nEdges = 0;
    int m_nParents = -1;
    int m_nChildNodes = 0;
    float m_total = 0.0f;
    bool m_wide = false;
};
