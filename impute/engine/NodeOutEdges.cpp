/*
 * Copies a node's out-edges from the graph into three parallel arrays, where index k means the
 * same edge until the next load.
 */
#include "impute/engine/NodeOutEdges.h"

#include "impute/engine/Dag.h"

void NodeOutEdges::load(const Dag& dag, int level, int node)
{
    const int n = dag.nOutEdges(level, node);
    m_edges.resize(n);
    m_symbols.resize(n);
    m_probs.resize(n);
    for (int k = 0; k < n; ++k) {
        const int e = dag.outEdge(level, node, k);
        m_edges[k] = e;
        m_symbols[k] = dag.symbol(level, e);
        m_probs[k] = dag.condEdgeProb(level, e);
    }
}
