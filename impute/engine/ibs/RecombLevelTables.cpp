#include "impute/engine/ibs/RecombLevelTables.h"

#include "impute/engine/graph/ImmutableDag.h"
#include "impute/engine/ibs/IndexSet.h"
#include "impute/engine/ibs/RecombNodeSums.h"
#include "impute/io/FuzzyGL.h"

RecombLevelTables::RecombLevelTables(const ImmutableDag& dag, const FuzzyGL& gl)
    : m_dag(dag), m_gl(gl), m_edges(size_t(dag.nLevels() > 0 ? dag.maxEdges() : 0)),
      m_childIndex(m_edges.size(), 0), m_childNode(m_edges.size(), 0)
{
}

void RecombLevelTables::takeChildNodes(const IndexSet& set1, const IndexSet& set2, RecombNodeSums& sums)
{
    sums.clear();
    for (const IndexSet* set : {&set1, &set2}) {
        for (int i = 0, n = set->size(); i < n; ++i) {
            const int e = set->at(i);
            m_childIndex[size_t(e)] = sums.addNode(m_childNode[size_t(e)]);
        }
    }
    sums.openSums();
}

void RecombLevelTables::reset(int m, int sample, float r, const IndexSet& set1, const IndexSet& set2,
                              const RecombNodeSums& sums)
{
    const DagLevel& level = m_dag.dagLevel(m);
    m_level = m;
    const float stay = 1.0f - r;
    m_switchStay = r * stay;
    m_switchSwitch = r * r;
    fill(level, set1, sums);
    fill(level, set2, sums);
    m_likelihoods.reset(&m_gl, m, sample);
}

// Once per candidate edge of every level of every sample: the graph's
// arrays of the level are far apart and cold, so each is read once here,
// the 16-bit ones directly when the graph has no wide level.
void RecombLevelTables::fill(const DagLevel& level, const IndexSet& set, const RecombNodeSums& sums)
{
    const float total = level.total();
    const NarrowDagLevel* narrow = m_dag.hasWideLevel() ? nullptr : &m_dag.narrowLevel(m_level);
    for (int i = 0, n = set.size(); i < n; ++i) {
        const int e = set.at(i);
        Edge& edge = m_edges[size_t(e)];
        const int parent = level.parentNode(e);
        if (narrow) {
            edge.symbol = narrow->symbol(e);
            edge.condProb = narrow->condEdgeProb(e);
            m_childNode[size_t(e)] = narrow->childNode(e);
        } else {
            edge.symbol = level.symbol(e);
            edge.condProb = level.condEdgeProb(e);
            m_childNode[size_t(e)] = level.childNode(e);
        }
        edge.sumIndex = sums.indexOf(parent);
        // As the graph's parent-node probability: weight over level total.
        edge.parentProb = level.nodeWeight(parent) / total;
        edge.sum1 = sums.sum1At(edge.sumIndex);
        edge.sum2 = sums.sum2At(edge.sumIndex);
        edge.switchStay = m_switchStay * edge.parentProb;
        edge.switchSwitch = m_switchSwitch * edge.parentProb;
    }
}
