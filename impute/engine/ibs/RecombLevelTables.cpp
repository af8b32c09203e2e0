#include "impute/engine/ibs/RecombLevelTables.h"

#include "impute/engine/graph/ImmutableDag.h"
#include "impute/engine/ibs/IndexSet.h"
#include "impute/engine/ibs/RecombNodeSums.h"
#include "impute/io/FuzzyGL.h"

RecombLevelTables::RecombLevelTables(const ImmutableDag& dag, const FuzzyGL& gl)
    : m_dag(dag), m_gl(gl), m_edges(size_t(dag.nLevels() > 0 ? dag.maxEdges() : 0)),
      m_childIndex(m_edges.size(), 0)
{
}

void RecombLevelTables::takeChildNodes(int m, const IndexSet& set1, const IndexSet& set2, RecombNodeSums& sums)
{
    const DagLevel& level = m_dag.dagLevel(m);
    sums.clear();
    for (const IndexSet* set : {&set1, &set2}) {
        for (int i = 0, n = set->size(); i < n; ++i) {
            const int e = set->at(i);
            m_childIndex[size_t(e)] = sums.addNode(level.childNode(e));
        }
    }
    sums.openSums();
}

void RecombLevelTables::reset(int m, int sample, float r, const IndexSet& set1, const IndexSet& set2,
                              const RecombNodeSums& sums)
{
    const DagLevel& level = m_dag.dagLevel(m);
    const float stay = 1.0f - r;
    m_switchStay = r * stay;
    m_switchSwitch = r * r;
    fill(level, set1, sums);
    fill(level, set2, sums);
    m_likelihoods.reset(&m_gl, m, sample);
}

void RecombLevelTables::fill(const DagLevel& level, const IndexSet& set, const RecombNodeSums& sums)
{
    const float total = level.total();
    for (int i = 0, n = set.size(); i < n; ++i) {
        const int e = set.at(i);
        Edge& edge = m_edges[size_t(e)];
        const int parent = level.parentNode(e);
        edge.symbol = level.symbol(e);
        edge.sumIndex = sums.indexOf(parent);
        edge.condProb = level.condEdgeProb(e);
        // As the graph's parent-node probability: weight over level total.
        edge.parentProb = level.nodeWeight(parent) / total;
        edge.sum1 = sums.sum1At(edge.sumIndex);
        edge.sum2 = sums.sum2At(edge.sumIndex);
        edge.switchStay = m_switchStay * edge.parentProb;
        edge.switchSwitch = m_switchSwitch * edge.parentProb;
    }
}
