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
        int glRow = 0;     // where the likelihoods with this first allele start in glTable
        int sumIndex = 0;  // the parent node's index in the previous level's sums
        float condProb = 0.0f;
        float parentProb = 0.0f;
        float sum1 = 0.0f;  // the parent's marginals in those sums
        float sum2 = 0.0f;
        float switchStay = 0.0f;    // r (1 - r) times parentProb
        float switchSwitch = 0.0f;  // r r times parentProb
        bool inSet1 = false;        // a candidate of haplotype 1, of haplotype 2
        bool inSet2 = false;
    };
    // A candidate of haplotype 2 as the pair loop reads it, in set order:
    // the inner loop walks these back to back instead of reaching each
    // edge through the set, and finds the transposed pair's cell of the
    // previous sums through its row. Of the flags only inSet1 is set.
    struct Partner : Edge {
        const float* row = nullptr;  // its parent's row in the previous level's sums
        int edge = 0;
    };

    RecombLevelTables(const ImmutableDag& dag, const FuzzyGL& gl);

    // Prepares level m, with switch probability r, for the sample; the
    // candidate edges of haplotype 1 are filled in from the graph and the
    // previous level's sums, those of haplotype 2 as partners; other edges
    // (and a candidate of haplotype 2 alone) are left stale.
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
    // The candidates of haplotype 2 of the level last reset, in set order.
    const Partner* partners() const { return m_partners.data(); }
    float gl(int allele1, int allele2) { return m_likelihoods.gl(allele1, allele2); }
    // The level's likelihoods by allele pair at [edge1.glRow + edge2.symbol],
    // filled for every ordered pair of candidates' alleles; all 1 when
    // uninformative, for a level that leaves the likelihood out.
    const float* glTable(bool uninformative) const
    {
        return uninformative ? m_ones.data() : m_glTable.data();
    }

private:
    // Returns the candidates' alleles below 32 as a bit mask; the second
    // set's also fill the partners.
    unsigned fill(const DagLevel& level, const IndexSet& set, const IndexSet& other, bool first,
                  const RecombNodeSums& sums);
    // The likelihoods of the candidates' allele pairs into glTable.
    void fillLikelihoods(const IndexSet& set1, const IndexSet& set2, unsigned alleles1, unsigned alleles2);
    // The distinct alleles symbolOf(i) of n candidates, into alleles.
    template <typename SymbolOf>
    void distinctAlleles(int n, SymbolOf symbolOf, std::vector<int>& alleles)
    {
        alleles.clear();
        for (int i = 0; i < n; ++i) {
            const int a = symbolOf(i);
            if (size_t(a) >= m_seen.size())
                m_seen.resize(size_t(a) + 1, 0);
            if (!m_seen[size_t(a)]) {
                m_seen[size_t(a)] = 1;
                alleles.push_back(a);
            }
        }
        for (int a : alleles)
            m_seen[size_t(a)] = 0;
    }

    // Some 450 edges: a level beyond is not asked for as a whole.
    static const size_t MaxPrefetchBytes = 8192;

    const ImmutableDag& m_dag;
    const FuzzyGL& m_gl;
    std::vector<Edge> m_edges;  // indexed by edge, maxEdges entries
    std::vector<Partner> m_partners;
    std::vector<int> m_childIndex;  // likewise
    std::vector<int> m_childNode;   // likewise: the child node, read when filled
    LevelLikelihoods m_likelihoods;
    std::vector<float> m_glTable;  // alleles x alleles of the level
    std::vector<float> m_ones;
    std::vector<int> m_alleles1;   // scratch: distinct alleles per set
    std::vector<int> m_alleles2;
    std::vector<char> m_seen;
    std::vector<int> m_parents;  // scratch: per member of the set filled
    std::vector<float> m_parentProbs;
    // The probabilities of the level's parent nodes met so far, valid where
    // the stamp is the level's: the graph sums a node's out-edges at each
    // ask, and the candidates of both haplotypes share most parents.
    std::vector<float> m_nodeProbs;
    std::vector<unsigned> m_nodeStamps;
    unsigned m_stamp = 0;
    int m_level = 0;
    float m_switchStay = 0.0f;
    float m_switchSwitch = 0.0f;
    int m_alleleCount = 1;  // of the level's marker
    int m_maxSymbol = 0;    // among the candidates' alleles
};
