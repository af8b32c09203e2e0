#pragma once

#include "impute/engine/samplers/LevelLikelihoods.h"

#include <vector>

class DagLevel;
class FuzzyGL;
class ImmutableDag;
class IndexSet;

// What the forward values of one level read per candidate edge (symbol,
// nodes, conditional probability, parent-node probability) and per allele
// pair (the sample's likelihood), gathered once per level: the pair loop
// reads every candidate edge many times and the view's lookup is dear.
// One table serves every level of every sample of a sampler.
class RecombLevelTables {
public:
    struct Edge {
        int symbol = 0;
        int parent = 0;
        float condProb = 0.0f;
        float parentProb = 0.0f;
    };

    RecombLevelTables(const ImmutableDag& dag, const FuzzyGL& gl);

    // Prepares level m for the sample; the candidate edges of both
    // haplotypes are filled in, other edges are left stale.
    void reset(int m, int sample, const IndexSet& set1, const IndexSet& set2);

    const Edge& edge(int e) const { return m_edges[size_t(e)]; }
    float gl(int allele1, int allele2) { return m_likelihoods.gl(allele1, allele2); }

private:
    void fill(const DagLevel& level, const IndexSet& set);

    const ImmutableDag& m_dag;
    const FuzzyGL& m_gl;
    std::vector<Edge> m_edges;  // indexed by edge, maxEdges entries
    LevelLikelihoods m_likelihoods;
};
