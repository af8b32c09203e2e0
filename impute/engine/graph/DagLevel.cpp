#include "impute/engine/graph/DagLevel.h"

#include <algorithm>

namespace {

// Offsets of edge runs grouped by node: entry 0 is 0, entry k+1 adds the
// edge count of node k.
QVector<int> runOffsets(const QVector<int>& nodes)
{
    const int largest = nodes.isEmpty() ? -1 : *std::max_element(nodes.cbegin(), nodes.cend());
    QVector<int> offsets(largest + 2, 0);
    for (int node : nodes)
        ++offsets[node + 1];
    for (int k = 1; k < offsets.size(); ++k)
        offsets[k] += offsets[k - 1];
    return offsets;
}

// Edge indices grouped by node, increasing within each node.
QVector<int> groupedEdges(const QVector<int>& nodes, const QVector<int>& offsets)
{
    QVector<int> next(offsets.cbegin(), offsets.cend() - 1);
    QVector<int> edges(nodes.size());
    for (int e = 0; e < nodes.size(); ++e)
        edges[next[nodes[e]]++] = e;
    return edges;
}

}  // namespace

DagLevel::DagLevel(const QVector<int>& parents, const QVector<int>& children,
                   const QVector<int>& symbols, const QVector<float>& edgeWeights)
    : m_parents(parents), m_children(children), m_symbols(symbols),
      // An exact copy: the caller's vector may have room for the edges a
      // build deleted, and a window keeps every level.
      m_edgeWeights(edgeWeights.cbegin(), edgeWeights.cend())
{
    const int n = parents.size();
    const QVector<int> outOffsets = runOffsets(parents);
    m_outOffsets = DagIndexArray(outOffsets);
    m_nChildNodes = children.isEmpty() ? 0 : *std::max_element(children.cbegin(), children.cend()) + 1;

    m_nodeWeights.fill(0.0f, outOffsets.size() - 1);
    for (int e = 0; e < n; ++e)
        m_nodeWeights[parents[e]] += edgeWeights[e];
    for (float w : qAsConst(m_nodeWeights))
        m_total += w;

    m_outEdges = DagIndexArray(groupedEdges(parents, outOffsets));
    m_condEdgeProbs.resize(n);
    for (int e = 0; e < n; ++e)
        m_condEdgeProbs[e] = edgeWeights[e] / m_nodeWeights[parents[e]];
}

int DagLevel::outEdgeBySymbol(int node, int symbol) const
{
    const int end = m_outOffsets.at(node + 1);
    for (int k = m_outOffsets.at(node); k < end; ++k) {
        const int edge = m_outEdges.at(k);
        if (m_symbols.at(edge) == symbol)
            return edge;
    }
    return -1;
}

int DagLevel::nInEdges(int node) const
{
    int count = 0;
    for (int e = 0; e < nEdges(); ++e)
        count += m_children.at(e) == node ? 1 : 0;
    return count;
}

int DagLevel::inEdge(int node, int k) const
{
    for (int e = 0; e < nEdges(); ++e)
        if (m_children.at(e) == node && k-- == 0)
            return e;
    Q_ASSERT(false);
    return -1;
}

bool DagLevel::isWide() const
{
    return m_parents.isWide() || m_children.isWide() || m_outOffsets.isWide()
        || m_outEdges.isWide() || m_symbols.isWide();
}

NarrowDagLevel DagLevel::narrow() const
{
    Q_ASSERT(!isWide());
    return {m_children.narrowData(), m_symbols.narrowData(), m_outOffsets.narrowData(),
            m_outEdges.narrowData(), m_condEdgeProbs.constData()};
}
