/*
 * Collects the out-edges of one level's nodes in flat arrays, each node's edges in one contiguous
 * run. reset() must come first at each level, since it sizes the per-node arrays and marks every
 * node unfetched.
 */
#include "impute/engine/samplers/LevelOutEdges.h"

#include "impute/engine/graph/Dag.h"

void LevelOutEdges::reset(const Dag* dag, int level)
{
    m_dag = dag;
    m_level = level;
    const int nNodes = dag->nParentNodes(level);
    m_first.fill(-1, nNodes);
    m_degree.fill(0, nNodes);
    m_edges.clear();
    m_symbols.clear();
    m_probs.clear();
}

void LevelOutEdges::fetch(int node)
{
    const int n = m_dag->nOutEdges(m_level, node);
    // Set even for a node without out-edges, so that load() does not fetch it again.
    m_first[node] = m_edges.size();
    m_degree[node] = n;
    for (int k = 0; k < n; ++k) {
        const int e = m_dag->outEdge(m_level, node, k);
        m_edges.append(e);
        m_symbols.append(m_dag->symbol(m_level, e));
        m_probs.append(m_dag->condEdgeProb(m_level, e));
    }
}
