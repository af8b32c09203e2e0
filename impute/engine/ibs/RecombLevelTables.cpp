#include "impute/engine/ibs/RecombLevelTables.h"

#include "impute/engine/graph/ImmutableDag.h"
#include "impute/engine/ibs/IndexSet.h"
#include "impute/io/FuzzyGL.h"

RecombLevelTables::RecombLevelTables(const ImmutableDag& dag, const FuzzyGL& gl)
    : m_dag(dag), m_gl(gl), m_edges(size_t(dag.nLevels() > 0 ? dag.maxEdges() : 0))
{
}

void RecombLevelTables::reset(int m, int sample, const IndexSet& set1, const IndexSet& set2)
{
    const DagLevel& level = m_dag.dagLevel(m);
    fill(level, set1);
    fill(level, set2);
    m_likelihoods.reset(&m_gl, m, sample);
}

void RecombLevelTables::fill(const DagLevel& level, const IndexSet& set)
{
    const float total = level.total();
    for (int i = 0, n = set.size(); i < n; ++i) {
        const int e = set.at(i);
        Edge& edge = m_edges[size_t(e)];
        edge.symbol = level.symbol(e);
        edge.parent = level.parentNode(e);
        edge.condProb = level.condEdgeProb(e);
        // As the graph's parent-node probability: weight over level total.
        edge.parentProb = level.nodeWeight(edge.parent) / total;
    }
}
