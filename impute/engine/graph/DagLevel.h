#pragma once

#include "impute/engine/graph/DagIndexArray.h"

#include <QVector>
#include <QtGlobal>

// Raw arrays of a level whose index arrays are all 16-bit: the samplers'
// hot loops read them directly, with neither a call nor a width test.
struct NarrowDagLevel {
    const quint16* children;
    const quint16* symbols;
    const quint16* outOffsets;
    const quint16* outEdges;
    const float* condEdgeProbs;

    int nOutEdges(int node) const { return outOffsets[node + 1] - outOffsets[node]; }
    int outEdge(int node, int k) const { return outEdges[outOffsets[node] + k]; }
    int childNode(int edge) const { return children[edge]; }
    int symbol(int edge) const { return symbols[edge]; }
    float condEdgeProb(int edge) const { return condEdgeProbs[edge]; }
};

// One finished level of an ImmutableDag: its edges with parent and child
// nodes, symbols and weights, plus the per-node out-edge lists in offset form
// so that a node's out-edges are reached in constant time. No sampler walks
// the graph backwards, so a node's in-edges are found by a scan instead of
// being stored.
class DagLevel
{
public:
    DagLevel() = default;
    // Four per-edge arrays of equal length (at least one edge); node numbers
    // dense at both boundaries, weights positive.
    DagLevel(const QVector<int>& parents, const QVector<int>& children, const QVector<int>& symbols,
             const QVector<float>& edgeWeights);

    int nEdges() const { return m_condEdgeProbs.size(); }
    int nParentNodes() const { return m_outOffsets.size() - 1; }
    int nChildNodes() const { return m_nChildNodes; }

    int parentNode(int edge) const { return m_parents.at(edge); }
    int childNode(int edge) const { return m_children.at(edge); }
    int symbol(int edge) const { return m_symbols.at(edge); }
    float edgeWeight(int edge) const { return m_edgeWeights.at(edge); }
    float condEdgeProb(int edge) const { return m_condEdgeProbs.at(edge); }
    float nodeWeight(int node) const { return m_nodeWeights.at(node); }
    float total() const { return m_total; }

    int nOutEdges(int node) const { return m_outOffsets.at(node + 1) - m_outOffsets.at(node); }
    int outEdge(int node, int k) const { return m_outEdges.at(m_outOffsets.at(node) + k); }
    int outEdgeBySymbol(int node, int symbol) const;
    // Scans the level's edges.
    int nInEdges(int node) const;
    // The k-th edge into the node, in edge order; scans the level's edges.
    int inEdge(int node, int k) const;

    // True when some index array needed more than 16 bits.
    bool isWide() const;
    // The level's arrays, for a level that is not wide.
    NarrowDagLevel narrow() const;

private:
    float m_total = 0.0f;
    int m_nChildNodes = 0;
    DagIndexArray m_parents;
    DagIndexArray m_children;
    DagIndexArray m_outOffsets;
    DagIndexArray m_outEdges;
    DagIndexArray m_symbols;
    QVector<float> m_edgeWeights;
    QVector<float> m_condEdgeProbs;
    QVector<float> m_nodeWeights;
};
