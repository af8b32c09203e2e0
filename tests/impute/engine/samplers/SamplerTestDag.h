/*
 * Holds a layered graph in memory, built from hand-written edge lists, so that tests know each
 * node, edge and probability exactly. The constructor turns each list into one level, with weight
 * sums per parent node, edge indices by parent and by child, and a level total; the queries then
 * only read these. An edge is addressed by its position in its level's list. A child number at one
 * level is the parent number at the next, and following that link from node 0 is how isPath and
 * paths walk the graph.
 */
#pragma once

#include "impute/engine/graph/Dag.h"
#include "impute/io/model/MarkerList.h"

#include <QList>
#include <QVector>

// A small hand-written graph for the sampler tests: each level a list of
// edges (parent node, child node, symbol, weight).
struct TestEdge {
    int parent;
    // Numbered as the parent nodes of the next level are, not as those of this one.
    int child;
    int symbol;
    // Needs no normalising: the probability queries divide it by the sum of its parent node or of
    // its level.
    float weight;
};

class SamplerTestDag : public Dag {
public:
    explicit SamplerTestDag(const QList<QList<TestEdge>>& levels, const MarkerList& markers = MarkerList())
        : m_markers(markers)
    {
        for (const QList<TestEdge>& edges : levels) {
            Level level;
            level.edges = edges;
            int nParents = 0;
            int nChildren = 0;
            for (const TestEdge& e : edges) {
                // Node counts come from the highest number used, so an edge list with parents 0
                // and 2 gives three parent nodes, node 1 having weight 0 and no edges.
                nParents = qMax(nParents, e.parent + 1);
                nChildren = qMax(nChildren, e.child + 1);
            }
            // The three arrays must have their full size before the next loop, which indexes them
            // by node number.
            level.nodeWeights.fill(0.0f, nParents);
            level.out.resize(nParents);
            level.in.resize(nChildren);
            for (int i = 0; i < edges.size(); ++i) {
                // Edges of weight 3 and 1 leaving the same node give it weight 4, so condEdgeProb
                // returns 0.75 and 0.25 for them.
                level.nodeWeights[edges[i].parent] += edges[i].weight;
                level.out[edges[i].parent].append(i);
                level.in[edges[i].child].append(i);
            }
            for (const float w : level.nodeWeights)
                level.total += w;
            m_levels.append(level);
        }
    }

    int nEdges(int l) const override { return m_levels[l].edges.size(); }
    int nParentNodes(int l) const override { return m_levels[l].out.size(); }
    int nChildNodes(int l) const override { return m_levels[l].in.size(); }
    int parentNode(int l, int e) const override { return m_levels[l].edges[e].parent; }
    int childNode(int l, int e) const override { return m_levels[l].edges[e].child; }
    int symbol(int l, int e) const override { return m_levels[l].edges[e].symbol; }
    float edgeFreq(int l, int e) const override { return m_levels[l].edges[e].weight; }
    float parentNodeFreq(int l, int p) const override { return m_levels[l].nodeWeights[p]; }
    float condEdgeProb(int l, int e) const override
    {
        const TestEdge& edge = m_levels[l].edges[e];
        return edge.weight / m_levels[l].nodeWeights[edge.parent];
    }
    float edgeProb(int l, int e) const override { return m_levels[l].edges[e].weight / m_levels[l].total; }
    float parentProb(int l, int p) const override { return m_levels[l].nodeWeights[p] / m_levels[l].total; }
    int nLevels() const override { return m_levels.size(); }
    MarkerList markers() const override { return m_markers; }
    qint64 totalNodes() const override { return 0; }
    qint64 totalEdges() const override { return 0; }
    int maxNodes() const override { return 0; }
    int maxEdges() const override { return 0; }
    int nOutEdges(int l, int p) const override { return m_levels[l].out[p].size(); }
    int outEdge(int l, int p, int k) const override { return m_levels[l].out[p][k]; }
    // Returns the first match in list order, or -1 when no edge leaving the node carries the
    // symbol.
    int outEdgeBySymbol(int l, int p, int symbol) const override
    {
        for (const int e : m_levels[l].out[p])
            if (m_levels[l].edges[e].symbol == symbol)
                return e;
        return -1;
    }
    int nInEdges(int l, int c) const override { return m_levels[l].in[c].size(); }
    int inEdge(int l, int c, int k) const override { return m_levels[l].in[c][k]; }
    // Edge e belongs to level l and edge f to level l + 1, so l must not be the last level.
    bool isParentOf(int l, int e, int f) const override
    {
        return m_levels[l].edges[e].child == m_levels[l + 1].edges[f].parent;
    }
    QList<double> levelPositions() const override { return QList<double>(); }

    // Whether the allele sequence is a path from the root.
    bool isPath(const QList<int>& alleles) const
    {
        int node = 0;
        for (int l = 0; l < m_levels.size(); ++l) {
            // A sequence shorter than the graph yields -1 here, which matches no edge unless one
            // has that symbol; alleles past the last level are ignored.
            const int e = outEdgeBySymbol(l, node, alleles.value(l, -1));
            if (e < 0)
                return false;
            node = childNode(l, e);
        }
        return true;
    }

    // Every root-to-terminal path as (alleles, product of conditional edge
    // probabilities).
    QList<QPair<QList<int>, double>> paths() const
    {
        QList<QPair<QList<int>, double>> result;
        extend(0, 0, QList<int>(), 1.0, &result);
        return result;
    }

private:
    struct Level {
        QList<TestEdge> edges;
        QVector<float> nodeWeights;
        // Indexed by parent node, then by rank; the values are positions in edges, in list order.
        QVector<QVector<int>> out;
        QVector<QVector<int>> in;
        float total = 0.0f;
    };

    // Goes depth first: prefix and p describe the edges taken above level l, and node is where
    // they ended.
    void extend(int l, int node, const QList<int>& prefix, double p,
                QList<QPair<QList<int>, double>>* result) const
    {
        // Past the last level the path is complete. A graph without levels therefore gives one
        // empty path with probability 1.
        if (l == m_levels.size()) {
            result->append(qMakePair(prefix, p));
            return;
        }
        for (const int e : m_levels[l].out[node]) {
            // Each branch extends its own copy, so sibling edges start from the same prefix.
            QList<int> next = prefix;
            next.append(symbol(l, e));
            extend(l + 1, childNode(l, e), next, p * condEdgeProb(l, e), result);
        }
    }

    QList<Level> m_levels;
    MarkerList m_markers;
};
