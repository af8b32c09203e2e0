#pragma once

#include "impute/engine/samplers/LevelLikelihoods.h"

#include <vector>

class DagLevel;
class FuzzyGL;
class ImmutableDag;
class IndexSet;
class RecombNodeSums;

// What the forward values of one level read per candidate edge (symbol,
// conditional probability, parent node's probability, index and marginals
// in the previous level's sums, and the switch terms' factors) and per
// allele pair (the sample's likelihood), gathered once per level: the pair
// loop reads every candidate edge many times and the view's lookup is dear.
// One table serves every level of every sample of a sampler.
class RecombLevelTables {
public:
    struct Edge {
        int symbol = 0;
        int sumIndex = 0;  // the parent node's index in the previous level's sums
        float condProb = 0.0f;
        float parentProb = 0.0f;
        float sum1 = 0.0f;  // the parent's marginals in those sums
        float sum2 = 0.0f;
        float switchStay = 0.0f;    // r (1 - r) times parentProb
        float switchSwitch = 0.0f;  // r r times parentProb
    };

    RecombLevelTables(const ImmutableDag& dag, const FuzzyGL& gl);

    // Prepares level m, with switch probability r, for the sample; the
    // candidate edges of both haplotypes are filled in from the graph and
    // the previous level's sums, other edges are left stale.
    void reset(int m, int sample, float r, const IndexSet& set1, const IndexSet& set2,
               const RecombNodeSums& sums);

    // Takes the child nodes of the candidate edges of the level last reset
    // into the sums, which become empty, and opens them;
    // afterwards childIndex(e) is the child's index there for every
    // candidate edge e.
    void takeChildNodes(const IndexSet& set1, const IndexSet& set2, RecombNodeSums& sums);
    const int* childIndices() const { return m_childIndex.data(); }

    const Edge& edge(int e) const { return m_edges[size_t(e)]; }
    const Edge* edges() const { return m_edges.data(); }
    float gl(int allele1, int allele2) { return m_likelihoods.gl(allele1, allele2); }

private:
    void fill(const DagLevel& level, const IndexSet& set, const RecombNodeSums& sums);

    const ImmutableDag& m_dag;
    const FuzzyGL& m_gl;
    std::vector<Edge> m_edges;  // indexed by edge, maxEdges entries
    std::vector<int> m_childIndex;  // likewise
    std::vector<int> m_childNode;   // likewise: the child node, read when filled
    LevelLikelihoods m_likelihoods;
    int m_level = 0;
    float m_switchStay = 0.0f;
    float m_switchSwitch = 0.0f;
};
