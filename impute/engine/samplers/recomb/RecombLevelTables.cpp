#include "impute/engine/samplers/recomb/RecombLevelTables.h"

#include "impute/engine/graph/ImmutableDag.h"
#include "impute/engine/ibs/IndexSet.h"
#include "impute/engine/samplers/recomb/RecombNodeSums.h"
#include "impute/io/model/FuzzyGL.h"

#include <algorithm>

RecombLevelTables::RecombLevelTables(const ImmutableDag& dag, const FuzzyGL& gl)
    : m_dag(dag), m_gl(gl), m_edges(size_t(dag.nLevels() > 0 ? dag.maxEdges() : 0)),
      m_childIndex(m_edges.size(), 0), m_childNode(m_edges.size(), 0),
      m_nodeProbs(size_t(dag.nLevels() > 0 ? dag.maxNodes() : 0), 0.0f), m_nodeStamps(m_nodeProbs.size(), 0)
{
}

void RecombLevelTables::takeChildNodes(const IndexSet& set1, const IndexSet& set2, RecombNodeSums& sums)
{
    sums.clear();
    int* childIndex = m_childIndex.data();
    const int* childNode = m_childNode.data();
    sums.addNodes([&](auto add) {
        for (const IndexSet* set : {&set1, &set2}) {
            const int* members = set->members();
            for (int i = 0, n = set->size(); i < n; ++i)
                childIndex[members[i]] = add(childNode[members[i]]);
        }
    });
    sums.openSums();
}

void RecombLevelTables::reset(int m, int sample, float r, const IndexSet& set1, const IndexSet& set2,
                              const RecombNodeSums& sums)
{
    const DagLevel& level = m_dag.dagLevel(m);
    m_level = m;
    if (++m_stamp == 0) {
        std::fill(m_nodeStamps.begin(), m_nodeStamps.end(), 0u);
        m_stamp = 1;
    }
    const float stay = 1.0f - r;
    m_switchStay = r * stay;
    m_switchSwitch = r * r;
    m_alleleCount = std::max(1, m_gl.nAlleles(m));
    m_maxSymbol = 0;
    const unsigned alleles1 = fill(level, set1, set2, true, sums);
    const unsigned alleles2 = fill(level, set2, set1, false, sums);
    m_likelihoods.reset(&m_gl, m, sample);
    fillLikelihoods(set1, set2, alleles1, alleles2);
    // The next level's arrays are asked for while this level's pairs are
    // walked when the sample's candidates would touch most of their lines
    // (one candidate in 16 edges or more): a real panel's level has some
    // 100 edges and a sample some 24 candidates, while a large panel's
    // sample has a few among hundreds.
    if (m + 1 < m_dag.nLevels()) {
        const DagLevel& next = m_dag.dagLevel(m + 1);
        if (16 * (set1.size() + set2.size()) >= next.nEdges())
            next.prefetch(MaxPrefetchBytes);
    }
}

// The pair loop reads one likelihood per pair: a plain table of the
// level's allele pairs costs one load where the cached lookup tested and
// indexed. Only the pairs the candidates form are looked up, as before;
// their alleles come as bit masks while there are at most 32.
void RecombLevelTables::fillLikelihoods(const IndexSet& set1, const IndexSet& set2, unsigned alleles1,
                                        unsigned alleles2)
{
    int k = m_alleleCount;
    const bool masked = k <= 32 && m_maxSymbol < k;
    if (!masked) {
        // An allele beyond the marker's count: the rows are laid out anew.
        k = std::max(k, m_maxSymbol + 1);
        for (int i = 0, n = set1.size(); i < n; ++i) {
            Edge& edge = m_edges[size_t(set1.at(i))];
            edge.glRow = edge.symbol * k;
        }
        for (int i = 0, n = set2.size(); i < n; ++i)
            m_partners[size_t(i)].glRow = m_partners[size_t(i)].symbol * k;
    }
    const size_t cells = size_t(k) * size_t(k);
    if (m_glTable.size() < cells) {
        m_glTable.resize(cells);
        m_ones.assign(cells, 1.0f);
    }
    const auto put = [&](int a, int b) {
        m_glTable[size_t(a * k + b)] = m_likelihoods.gl(a, b);
        m_glTable[size_t(b * k + a)] = m_likelihoods.gl(b, a);
    };
    if (masked) {
        for (unsigned m1 = alleles1; m1; m1 &= m1 - 1)
            for (unsigned m2 = alleles2; m2; m2 &= m2 - 1)
                put(__builtin_ctz(m1), __builtin_ctz(m2));
        return;
    }
    distinctAlleles(set1.size(), [&](int i) { return m_edges[size_t(set1.at(i))].symbol; }, m_alleles1);
    distinctAlleles(set2.size(), [&](int i) { return m_partners[size_t(i)].symbol; }, m_alleles2);
    for (int a : m_alleles1)
        for (int b : m_alleles2)
            put(a, b);
}

// Once per candidate edge of every level of every sample: the graph's
// arrays of the level are far apart and cold, so each is read once here,
// the 16-bit ones directly when the graph has no wide level. A first short
// loop reads each edge's parent node and that node's weight (a load that
// waits on the first) and prefetches the edge's other entries, so that the
// misses of many edges overlap; in one long loop few edges were in flight.
unsigned RecombLevelTables::fill(const DagLevel& level, const IndexSet& set, const IndexSet& other, bool first,
                                 const RecombNodeSums& sums)
{
    unsigned alleles = 0;
    const float total = level.total();
    const NarrowDagLevel* narrow = m_dag.hasWideLevel() ? nullptr : &m_dag.narrowLevel(m_level);
    const int n = set.size();
    const int* members = set.members();
    if (m_parents.size() < size_t(n)) {
        m_parents.resize(size_t(n));
        m_parentProbs.resize(size_t(n));
    }
    if (!first && m_partners.size() < size_t(n))
        m_partners.resize(size_t(n));
    int* parents = m_parents.data();
    float* parentProbs = m_parentProbs.data();
    for (int i = 0; i < n; ++i) {
        const int e = members[i];
        if (narrow) {
            __builtin_prefetch(narrow->symbols + e);
            __builtin_prefetch(narrow->condEdgeProbs + e);
            __builtin_prefetch(narrow->children + e);
        }
        const int parent = narrow ? narrow->parentNode(e) : level.parentNode(e);
        parents[i] = parent;
        if (m_nodeStamps[size_t(parent)] != m_stamp) {
            m_nodeStamps[size_t(parent)] = m_stamp;
            // As the graph's parent-node probability: weight over level total.
            m_nodeProbs[size_t(parent)] =
                (narrow ? narrow->nodeWeight(parent) : level.nodeWeight(parent)) / total;
        }
        parentProbs[i] = m_nodeProbs[size_t(parent)];
    }
    // The fields an edge of either set carries.
    const auto fillCandidate = [&](Edge& edge, int i, int e) {
        const int parent = parents[i];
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
        edge.parentProb = parentProbs[i];
        edge.sum1 = sums.sum1At(edge.sumIndex);
        edge.sum2 = sums.sum2At(edge.sumIndex);
        edge.switchStay = m_switchStay * edge.parentProb;
        edge.switchSwitch = m_switchSwitch * edge.parentProb;
        edge.glRow = edge.symbol * m_alleleCount;
        alleles |= edge.symbol < 32 ? 1u << edge.symbol : 0u;
        m_maxSymbol = std::max(m_maxSymbol, edge.symbol);
    };
    if (first) {
        for (int i = 0; i < n; ++i) {
            const int e = members[i];
            Edge& edge = m_edges[size_t(e)];
            fillCandidate(edge, i, e);
            edge.inSet1 = true;
            edge.inSet2 = other.contains(e);
        }
    } else {
        // The pair loop reads the second set's edges only as partners.
        for (int i = 0; i < n; ++i) {
            const int e = members[i];
            Partner& partner = m_partners[size_t(i)];
            fillCandidate(partner, i, e);
            partner.row = sums.row(partner.sumIndex);
            partner.edge = e;
            partner.inSet1 = other.contains(e);
        }
    }
    return alleles;
}
