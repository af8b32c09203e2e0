/*
 * Tests the samplers that draw haplotype pairs for single individuals, parent-offspring duos and
 * trios from a haplotype graph and genotype likelihoods. On a tiny graph the posterior is computed
 * by listing every combination of paths, and draw frequencies are compared with it. On larger
 * graphs samplers are compared pair by pair: low-memory with full storage, equal with different
 * seeds, and concrete graph types with the same graph behind a plain interface. The remaining
 * tests cover empty requests, rounding shortfalls, called genotypes and the exit when no state is
 * possible.
 */
#include "impute/engine/graph/ImmutableDag.h"
#include "impute/engine/graph/LinkageEquilibriumDag.h"
#include "impute/engine/samplers/BaumLevel.h"
#include "impute/engine/samplers/DuoBaum.h"
#include "impute/engine/samplers/SingleBaum.h"
#include "impute/engine/samplers/TrioBaum.h"
#include "impute/io/model/HapPairs.h"
#include "tests/impute/engine/samplers/SamplerTestDag.h"
#include "tests/impute/engine/samplers/SamplerTestViews.h"

#include <QMap>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

namespace {

// Five paths over three biallelic levels with unequal edge weights.
SamplerTestDag tinyDag()
{
    // Each edge is {parent, child, symbol, weight}. The weight entering a node equals the weight
    // leaving it: node 1 after the second level receives 3 + 4 and sends out 5 + 2.
    return SamplerTestDag({
        {{0, 0, 0, 6}, {0, 1, 1, 4}},
        {{0, 0, 0, 3}, {0, 1, 1, 3}, {1, 1, 0, 4}},
        {{0, 0, 1, 3}, {1, 0, 0, 5}, {1, 1, 1, 2}},
    });
}

// Likelihoods per marker for the ordered genotypes 00, 01, 10, 11.
void setLikelihoods(TableGL& gl, int sample, const QList<QList<float>>& perMarker)
{
    // The two bits of g are the two alleles, so g = 2 sets the likelihood of allele 1 on the first
    // haplotype and 0 on the second.
    for (int m = 0; m < perMarker.size(); ++m)
        for (int g = 0; g < 4; ++g)
            gl.set(m, sample, g >> 1, g & 1, perMarker[m][g]);
}

QList<int> alleles(const HapPair& pair, bool second)
{
    QList<int> result;
    for (int m = 0; m < pair.markers().nMarkers(); ++m)
        result.append(second ? pair.allele2(m) : pair.allele1(m));
    return result;
}

// Likelihood of an ordered haplotype pair, as the product over markers. A single impossible
// genotype makes the whole product 0.
double likelihood(const SplicedGL& gl, int sample, const QList<int>& h1, const QList<int>& h2)
{
    double product = 1.0;
    for (int m = 0; m < h1.size(); ++m)
        product *= gl.gl(m, sample, h1[m], h2[m]);
    return product;
}

using Outcome = QList<QList<int>>;  // the drawn haplotypes of one draw, in order

// Every combination of k graph paths with its unnormalised posterior.
QMap<Outcome, double> enumerate(const SamplerTestDag& dag, int k,
                                const std::function<double(const Outcome&)>& likelihoodOf)
{
    // Each path comes as its allele sequence and its probability. The k haplotypes are independent
    // draws from the graph before the likelihoods are applied, so their probabilities multiply.
    const auto paths = dag.paths();
    QMap<Outcome, double> weights;
    double total = 0.0;
    QVector<int> index(k, 0);
    for (;;) {
        Outcome outcome;
        double p = 1.0;
        for (int i = 0; i < k; ++i) {
            outcome.append(paths[index[i]].first);
            p *= paths[index[i]].second;
        }
        p *= likelihoodOf(outcome);
        // Path choices that spell the same haplotypes are added together. Outcomes of weight 0
        // stay out of the map, which lets expectFrequencies report them if a sampler ever draws
        // one.
        if (p > 0.0)
            weights[outcome] += p;
        total += p;
        int i = 0;
        // Counts like an odometer with index[0] fastest: with five paths and k = 2, (4, 0) is
        // followed by (0, 1). Once the last index wraps, i reaches k and all combinations, 25
        // here, have been seen.
        while (i < k && ++index[i] == paths.size())
            index[i++] = 0;
        if (i == k)
            break;
    }
    for (double& w : weights)
        w /= total;
    return weights;
}

// Compares drawn with exact frequencies in both directions: nothing impossible may be drawn, and
// an outcome missing from counts is taken as frequency 0.
void expectFrequencies(const QMap<Outcome, double>& posterior, const QMap<Outcome, int>& counts,
                       int n)
{
    for (auto it = counts.begin(); it != counts.end(); ++it)
        EXPECT_TRUE(posterior.contains(it.key())) << "drew an outcome of posterior 0";
    for (auto it = posterior.begin(); it != posterior.end(); ++it) {
        const double p = it.value();
        const double f = double(counts.value(it.key())) / n;
        // The tolerance is five standard errors of a binomial frequency. For p = 0.1 and n = 30000
        // one standard error is about 0.0017, so f may be off by about 0.0087. The tiny constant
        // leaves room for rounding when p is 1.
        EXPECT_NEAR(f, p, 5.0 * std::sqrt(p * (1.0 - p) / n) + 1e-9);
    }
}

// Order counts: the same two haplotypes swapped make a different pair.
bool samePair(const HapPair& a, const HapPair& b)
{
    return a.sample() == b.sample() && a.haplotype1() == b.haplotype1()
        && a.haplotype2() == b.haplotype2();
}

// A random graph of n biallelic levels: every node has an edge for allele
// 0 and sometimes one for allele 1.
SamplerTestDag randomDag(int nLevels, unsigned int seed)
{
    std::mt19937 random(seed);
    QList<QList<TestEdge>> levels;
    int nParents = 1;
    for (int l = 0; l < nLevels; ++l) {
        const int nChildren = 1 + int(random() % 4);
        QList<TestEdge> edges;
        QMap<int, int> dense;
        for (int p = 0; p < nParents; ++p) {
            const int nOut = 1 + int(random() % 2);
            for (int symbol = 0; symbol < nOut; ++symbol) {
                const int child = int(random() % nChildren);
                // Child labels are renumbered in order of first use, so a label that was not drawn
                // leaves no gap in the nodes of the next level: labels 3, 1, 3 become 0, 1, 0.
                if (!dense.contains(child))
                    dense.insert(child, dense.size());
                edges.append({p, dense.value(child), symbol, float(1 + random() % 9)});
            }
        }
        levels.append(edges);
        // Only children that were really reached become parents of the next level.
        nParents = dense.size();
    }
    return SamplerTestDag(levels);
}

// Positive likelihoods with some zeros; the all-0 genotype stays possible.
void randomLikelihoods(TableGL& gl, int nMarkers, int nSamples, unsigned int seed)
{
    std::mt19937 random(seed);
    // Starting g at 1 leaves genotype 00 as the table had it. As every node of randomDag has an
    // edge for allele 0, the all-0 haplotype is always a path, and so a valid state exists.
    for (int m = 0; m < nMarkers; ++m)
        for (int s = 0; s < nSamples; ++s)
            for (int g = 1; g < 4; ++g)
                gl.set(m, s, g >> 1, g & 1, random() % 4 == 0 ? 0.0f : float(random() % 100) / 100.0f);
}

// The three tables give genotypes 01 and 10 different likelihoods at some markers, so a sampler
// that swapped the two haplotypes would miss the expected frequencies. The zeros rule out some
// outcomes altogether.
const QList<QList<float>> likelihoodsA = {
    {0.2f, 0.9f, 0.1f, 0.5f}, {1.0f, 0.3f, 0.3f, 0.0f}, {0.05f, 1.0f, 0.6f, 0.4f}};
const QList<QList<float>> likelihoodsB = {
    {1.0f, 0.5f, 0.5f, 0.2f}, {0.4f, 1.0f, 0.0f, 1.0f}, {0.0f, 0.7f, 0.7f, 1.0f}};
const QList<QList<float>> likelihoodsC = {
    {0.3f, 1.0f, 1.0f, 0.3f}, {1.0f, 0.0f, 0.8f, 0.6f}, {0.9f, 0.2f, 0.2f, 0.9f}};

}  // namespace

// Sample 1 of 2 is used, so a sampler reading the wrong sample's likelihoods would show. Each
// storage mode makes 60 calls of 500 draws on one sampler, 30000 in all, which also exercises its
// reuse between calls.
TEST(SingleBaum, DrawFrequenciesMatchTheBruteForcePosterior)
{
    const SamplerTestDag dag = tinyDag();
    TableGL gl(3, 2);
    setLikelihoods(gl, 1, likelihoodsA);
    const auto posterior = enumerate(dag, 2, [&](const Outcome& o) {
        return likelihood(gl, 1, o[0], o[1]);
    });

    for (const bool lowmem : {false, true}) {
        SingleBaum sampler(dag, gl, 4711, 500, lowmem);
        QMap<Outcome, int> counts;
        const int calls = 60;
        for (int c = 0; c < calls; ++c) {
            const QList<HapPair> pairs = sampler.sample(1);
            ASSERT_EQ(pairs.size(), 500);
            for (const HapPair& pair : pairs) {
                ASSERT_EQ(pair.sample(), 1);
                ++counts[Outcome{alleles(pair, false), alleles(pair, true)}];
            }
        }
        expectFrequencies(posterior, counts, calls * 500);
    }
}

TEST(DuoBaum, DrawFrequenciesMatchTheBruteForcePosterior)
{
    const SamplerTestDag dag = tinyDag();
    TableGL gl(3, 3);
    setLikelihoods(gl, 2, likelihoodsA);  // parent
    setLikelihoods(gl, 0, likelihoodsB);  // offspring
    // An outcome is (A, B, C): the parent carries A and B, the offspring A and C. A enters the
    // path probability once but both likelihoods, and five paths give 125 combinations.
    const auto posterior = enumerate(dag, 3, [&](const Outcome& o) {
        return likelihood(gl, 2, o[0], o[1]) * likelihood(gl, 0, o[0], o[2]);
    });

    DuoBaum sampler(dag, gl, 99, 1000, false);
    QMap<Outcome, int> counts;
    const int calls = 40;
    for (int c = 0; c < calls; ++c) {
        const QList<HapPair> pairs = sampler.sample(2, 0);
        ASSERT_EQ(pairs.size(), 2000);
        // The list alternates parent and offspring, two pairs per draw, hence 2000 for 1000 draws.
        for (int s = 0; s < 1000; ++s) {
            const HapPair& parent = pairs[2 * s];
            const HapPair& offspring = pairs[2 * s + 1];
            ASSERT_EQ(parent.sample(), 2);
            ASSERT_EQ(offspring.sample(), 0);
            ASSERT_EQ(parent.haplotype1(), offspring.haplotype1());  // haplotype A
            ++counts[Outcome{alleles(parent, false), alleles(parent, true), alleles(offspring, true)}];
        }
    }
    expectFrequencies(posterior, counts, calls * 1000);
}

TEST(TrioBaum, DrawFrequenciesMatchTheBruteForcePosterior)
{
    const SamplerTestDag dag = tinyDag();
    TableGL gl(3, 3);
    setLikelihoods(gl, 0, likelihoodsA);  // father
    setLikelihoods(gl, 1, likelihoodsB);  // mother
    setLikelihoods(gl, 2, likelihoodsC);  // offspring
    // An outcome is the father's two haplotypes followed by the mother's two. The offspring adds
    // no path of its own, only a likelihood on the first haplotype of each parent; four free
    // choices give 625 combinations.
    const auto posterior = enumerate(dag, 4, [&](const Outcome& o) {
        return likelihood(gl, 0, o[0], o[1]) * likelihood(gl, 1, o[2], o[3])
            * likelihood(gl, 2, o[0], o[2]);
    });

    TrioBaum sampler(dag, gl, 5, 1000, true);
    QMap<Outcome, int> counts;
    const int calls = 40;
    for (int c = 0; c < calls; ++c) {
        const QList<HapPair> pairs = sampler.sample(0, 1, 2);
        ASSERT_EQ(pairs.size(), 3000);
        // Each draw fills three neighbouring places: father, mother, offspring. The offspring's
        // haplotypes must be copies of the parents' first ones, so the four parental haplotypes
        // describe the whole outcome.
        for (int s = 0; s < 1000; ++s) {
            const HapPair& father = pairs[3 * s];
            const HapPair& mother = pairs[3 * s + 1];
            const HapPair& offspring = pairs[3 * s + 2];
            ASSERT_EQ(father.sample(), 0);
            ASSERT_EQ(mother.sample(), 1);
            ASSERT_EQ(offspring.sample(), 2);
            ASSERT_EQ(offspring.haplotype1(), father.haplotype1());
            ASSERT_EQ(offspring.haplotype2(), mother.haplotype1());
            ++counts[Outcome{alleles(father, false), alleles(father, true), alleles(mother, false),
                             alleles(mother, true)}];
        }
    }
    expectFrequencies(posterior, counts, calls * 1000);
}

// Many levels, so that low-memory mode keeps checkpoints and recomputes: from
// the start (no budget), after the store outgrew its budget midway, or not
// at all (every level fits).
TEST(Samplers, LowMemoryModeGivesIdenticalPairs)
{
    // By the slot formula in the CheckpointSlots test, 60 levels need int(sqrt(481) / 2) + 2 = 12
    // slots, far fewer than the levels, so the traceback has to recompute.
    const int nLevels = 60;
    const SamplerTestDag dag = randomDag(nLevels, 17);
    TableGL gl(nLevels, 4);
    randomLikelihoods(gl, nLevels, 4, 23);

    struct Budget {
        const char* name;
        size_t single, duo, trio;
    };
    const size_t kept = 600;  // bytes of entries beyond the level objects
    // The middle budget covers the 60 level objects plus 600 bytes. It is worked out per family
    // because the level types may differ in size.
    const Budget budgets[] = {
        {"none", 0, 0, 0},
        {"outgrown midway", nLevels * sizeof(BaumLevel<SingleFamily>) + kept,
         nLevels * sizeof(BaumLevel<DuoFamily>) + kept,
         nLevels * sizeof(BaumLevel<TrioFamily>) + kept},
        {"default", CheckpointSlots::DefaultStoreBudget, CheckpointSlots::DefaultStoreBudget,
         CheckpointSlots::DefaultStoreBudget},
    };
    for (const Budget& budget : budgets) {
        SCOPED_TRACE(budget.name);
        SingleBaum fullSingle(dag, gl, 321, 7, false);
        SingleBaum lowSingle(dag, gl, 321, 7, true, budget.single);
        DuoBaum fullDuo(dag, gl, 321, 5, false);
        DuoBaum lowDuo(dag, gl, 321, 5, true, budget.duo);
        TrioBaum fullTrio(dag, gl, 321, 3, false);
        TrioBaum lowTrio(dag, gl, 321, 3, true, budget.trio);
        // Later rounds reuse the samplers, so a storage mode that consumed a different number of
        // random values, or left state behind, would shift the pairs that follow.
        for (int round = 0; round < 3; ++round) {
            QList<QList<HapPair>> full, low;
            for (int s = 0; s < 4; ++s) {
                full.append(fullSingle.sample(s));
                low.append(lowSingle.sample(s));
            }
            full.append(fullDuo.sample(1, 3));
            low.append(lowDuo.sample(1, 3));
            full.append(fullTrio.sample(2, 0, 3));
            low.append(lowTrio.sample(2, 0, 3));
            ASSERT_EQ(full.size(), low.size());
            for (int i = 0; i < full.size(); ++i) {
                ASSERT_EQ(full[i].size(), low[i].size());
                for (int j = 0; j < full[i].size(); ++j) {
                    EXPECT_TRUE(samePair(full[i][j], low[i][j])) << "list " << i << " pair " << j;
                    // Agreement alone would not notice both modes being wrong in the same way, so
                    // each pair must also have a positive likelihood and lie on the graph.
                    EXPECT_GT(likelihood(gl, full[i][j].sample(), alleles(full[i][j], false),
                                         alleles(full[i][j], true)),
                              0.0);
                    EXPECT_TRUE(dag.isPath(alleles(full[i][j], false)));
                    EXPECT_TRUE(dag.isPath(alleles(full[i][j], true)));
                }
            }
        }
    }
}

TEST(Samplers, SameSeedSameDrawsDifferentSeedOtherDraws)
{
    const int nLevels = 30;
    const SamplerTestDag dag = randomDag(nLevels, 3);
    TableGL gl(nLevels, 1);
    randomLikelihoods(gl, nLevels, 1, 4);
    SingleBaum a(dag, gl, 1000, 20, true);
    SingleBaum b(dag, gl, 1000, 20, true);
    SingleBaum c(dag, gl, 1001, 20, true);
    const QList<HapPair> pa = a.sample(0);
    const QList<HapPair> pb = b.sample(0);
    const QList<HapPair> pc = c.sample(0);
    bool anyDifferent = false;
    // Equal seeds must agree at every position, while for the other seed one differing pair is
    // enough, as some draws may coincide.
    for (int i = 0; i < 20; ++i) {
        EXPECT_TRUE(samePair(pa[i], pb[i]));
        anyDifferent = anyDifferent || !samePair(pa[i], pc[i]);
    }
    EXPECT_TRUE(anyDifferent);
}

TEST(Samplers, OneLevelAndNoDraws)
{
    const SamplerTestDag dag({{{0, 0, 0, 1}, {0, 1, 1, 3}}});
    TableGL gl(1, 1);
    gl.allowOnly(0, 0, {{0, 1}});
    SingleBaum single(dag, gl, 8, 50, true);
    int flipped = 0;
    // Each pair must be heterozygous, and the count of pairs with allele 1 first must lie strictly
    // between 0 and 50, so both orders of the allowed genotype have to turn up.
    for (const HapPair& pair : single.sample(0)) {
        EXPECT_NE(pair.allele1(0), pair.allele2(0));
        flipped += pair.allele1(0);
    }
    EXPECT_GT(flipped, 0);
    EXPECT_LT(flipped, 50);

    // A draw count of zero or below gives an empty list. The graph has one sample, so index 0
    // stands in for every family member.
    for (const int n : {0, -3}) {
        EXPECT_TRUE(SingleBaum(dag, gl, 8, n, false).sample(0).isEmpty());
        EXPECT_TRUE(DuoBaum(dag, gl, 8, n, true).sample(0, 0).isEmpty());
        EXPECT_TRUE(TrioBaum(dag, gl, 8, n, false).sample(0, 0, 0).isEmpty());
    }
}

// At the second level every forward value is raised to the floor, so the
// masses computed back overshoot and the traceback falls short at almost
// every draw; the fallback must still stay on the graph.
TEST(Samplers, FloatingPointShortfallStaysOnTheGraph)
{
    // The haplotypes 00, 01 and 11 are paths, but 10 is not, as node 1 has no edge for allele 0. A
    // fallback that picked an edge without regard to its parent could produce it.
    const SamplerTestDag dag({
        {{0, 0, 0, 1}, {0, 1, 1, 1}},
        {{0, 0, 0, 1}, {0, 0, 1, 1}, {1, 0, 1, 1}},
    });
    TableGL gl(2, 3);
    // Just marker 1 gets the tiny likelihoods; marker 0 keeps what the table starts with.
    for (int s = 0; s < 3; ++s)
        for (int g = 0; g < 4; ++g)
            gl.set(1, s, g >> 1, g & 1, 1e-37f);
    // ASSERT returns from the lambda alone, so a failure for one sampler does not keep the others
    // from running.
    auto onGraph = [&](const QList<HapPair>& pairs) {
        for (const HapPair& pair : pairs) {
            ASSERT_TRUE(dag.isPath(alleles(pair, false)));
            ASSERT_TRUE(dag.isPath(alleles(pair, true)));
        }
    };
    onGraph(SingleBaum(dag, gl, 1, 400, false).sample(0));
    onGraph(DuoBaum(dag, gl, 2, 400, false).sample(0, 1));
    onGraph(TrioBaum(dag, gl, 3, 400, false).sample(0, 1, 2));
}

// Over a graph built from the samples' own haplotypes, with their genotypes
// given unphased, every draw carries each sample's genotype.
TEST(Samplers, DrawsOverABuiltGraphCarryTheCalledGenotypes)
{
    const int nMarkers = 40;
    const int nSamples = 12;
    std::mt19937 random(8);
    const SampleSet samples = makeSamples("built", nSamples);
    QList<QList<int>> haps;
    for (int h = 0; h < 2 * nSamples; ++h) {
        QList<int> alleles;
        for (int m = 0; m < nMarkers; ++m)
            alleles.append(int(random() % 3 == 0));
        haps.append(alleles);
    }
    QList<TargRecord> records;
    for (int m = 0; m < nMarkers; ++m) {
        // The calls carry the true alleles but are marked unphased, so the order within a
        // heterozygous genotype is left to the sampler.
        QList<Call> calls;
        for (int s = 0; s < nSamples; ++s)
            calls.append({haps[2 * s][m], haps[2 * s + 1][m], false});
        TargRecord record(samples);
        ASSERT_TRUE(record.fromStreamRecord(streamRecord({"A", "C"}, calls, 500 + m)));
        records.append(record);
    }
    const SplicedGL gl(samples, records);
    QList<HapPair> pairs;
    for (int s = 0; s < nSamples; ++s)
        pairs.append(HapPair(gl.markers(), samples, s, haps[2 * s], haps[2 * s + 1]));
    // The graph is built from the very haplotypes behind the calls, one weight of 1 for each of
    // the 24, so every sample has at least one matching pair of paths.
    const ImmutableDag dag(HapPairs(pairs, false), QVector<float>(2 * nSamples, 1.0f), 500, 0.8f);

    SingleBaum single(dag, gl, 5, 4, true);
    for (int s = 0; s < nSamples; ++s) {
        const QList<HapPair> drawn = single.sample(s);
        ASSERT_EQ(drawn.size(), 4);
        for (const HapPair& pair : drawn)
            for (int m = 0; m < nMarkers; ++m)
                ASSERT_EQ(pair.allele1(m) + pair.allele2(m), haps[2 * s][m] + haps[2 * s + 1][m]);
    }
}

namespace {

// Any graph seen only through the virtual interface, so that the samplers
// take their general path.
class InterfaceOnlyDag : public Dag {
public:
    // Keeps a reference and no copy, so the wrapped graph must outlive this object.
    explicit InterfaceOnlyDag(const Dag& dag) : m_dag(dag) {}
    // Every query is passed on unchanged. Any difference in the draws therefore comes from the
    // path the sampler takes and not from the graph.
    int nEdges(int l) const override { return m_dag.nEdges(l); }
    int nParentNodes(int l) const override { return m_dag.nParentNodes(l); }
    int nChildNodes(int l) const override { return m_dag.nChildNodes(l); }
    int parentNode(int l, int e) const override { return m_dag.parentNode(l, e); }
    int childNode(int l, int e) const override { return m_dag.childNode(l, e); }
    int symbol(int l, int e) const override { return m_dag.symbol(l, e); }
    float edgeFreq(int l, int e) const override { return m_dag.edgeFreq(l, e); }
    float parentNodeFreq(int l, int p) const override { return m_dag.parentNodeFreq(l, p); }
    float condEdgeProb(int l, int e) const override { return m_dag.condEdgeProb(l, e); }
    float edgeProb(int l, int e) const override { return m_dag.edgeProb(l, e); }
    float parentProb(int l, int p) const override { return m_dag.parentProb(l, p); }
    int nLevels() const override { return m_dag.nLevels(); }
    MarkerList markers() const override { return m_dag.markers(); }
    qint64 totalNodes() const override { return m_dag.totalNodes(); }
    qint64 totalEdges() const override { return m_dag.totalEdges(); }
    int maxNodes() const override { return m_dag.maxNodes(); }
    int maxEdges() const override { return m_dag.maxEdges(); }
    int nOutEdges(int l, int p) const override { return m_dag.nOutEdges(l, p); }
    int outEdge(int l, int p, int k) const override { return m_dag.outEdge(l, p, k); }
    int outEdgeBySymbol(int l, int p, int a) const override { return m_dag.outEdgeBySymbol(l, p, a); }
    int nInEdges(int l, int c) const override { return m_dag.nInEdges(l, c); }
    int inEdge(int l, int c, int k) const override { return m_dag.inEdge(l, c, k); }
    bool isParentOf(int l, int e, int f) const override { return m_dag.isParentOf(l, e, f); }
    QList<double> levelPositions() const override { return m_dag.levelPositions(); }

private:
    const Dag& m_dag;
};

}  // namespace

// The built graph's raw arrays and the first pass's frequencies must give the
// draws that the virtual interface gives, for all three family kinds.
TEST(Samplers, GraphKindsDrawAsThroughTheInterface)
{
    const int nMarkers = 30;
    const int nSamples = 10;
    std::mt19937 random(31);
    const SampleSet samples = makeSamples("kinds", nSamples);
    QList<QList<int>> haps;
    for (int h = 0; h < 2 * nSamples; ++h) {
        QList<int> alleles;
        for (int m = 0; m < nMarkers; ++m)
            alleles.append(int(random() % 4 == 0));
        haps.append(alleles);
    }
    // Sample 1 is the offspring of 0, sample 4 of 2 and 3.
    haps[2] = haps[0];
    // Sample s owns haplotypes 2s and 2s + 1, so sample 4 gets the first haplotype of sample 2 and
    // the first of sample 3. This has to happen before the records are built, or the calls would
    // contradict the family.
    haps[8] = haps[4];
    haps[9] = haps[6];
    QList<TargRecord> records;
    for (int m = 0; m < nMarkers; ++m) {
        QList<Call> calls;
        for (int s = 0; s < nSamples; ++s) {
            // Some missing calls, so that both orders of a genotype stay open.
            if (random() % 5 == 0)
                calls.append({-1, -1, false});
            else
                calls.append({haps[2 * s][m], haps[2 * s + 1][m], false});
        }
        TargRecord record(samples);
        ASSERT_TRUE(record.fromStreamRecord(streamRecord({"A", "C"}, calls, 700 + m)));
        records.append(record);
    }
    const SplicedGL gl(samples, records);
    QList<HapPair> pairs;
    for (int s = 0; s < nSamples; ++s)
        pairs.append(HapPair(gl.markers(), samples, s, haps[2 * s], haps[2 * s + 1]));
    const ImmutableDag built(HapPairs(pairs, false), QVector<float>(2 * nSamples, 1.0f), 500, 0.8f);
    ASSERT_FALSE(built.hasWideLevel());
    const LinkageEquilibriumDag firstPass(gl, 1e-4f);

    const Dag* graphs[] = {&built, &firstPass};
    for (const Dag* graph : graphs) {
        const InterfaceOnlyDag general(*graph);
        for (const bool lowmem : {false, true}) {
            // Each fast and slow pair shares its seed and settings. With a budget of 0, low-memory
            // mode works from checkpoints from the start.
            SingleBaum fastSingle(*graph, gl, 77, 3, lowmem, 0);
            SingleBaum slowSingle(general, gl, 77, 3, lowmem, 0);
            DuoBaum fastDuo(*graph, gl, 78, 3, lowmem, 0);
            DuoBaum slowDuo(general, gl, 78, 3, lowmem, 0);
            TrioBaum fastTrio(*graph, gl, 79, 3, lowmem, 0);
            TrioBaum slowTrio(general, gl, 79, 3, lowmem, 0);
            QList<HapPair> fast, slow;
            // One sampler serves all ten samples in turn, so a single extra or missing random draw
            // on either side would also upset later samples. With the duo and trio added, each
            // list holds 30 + 6 + 9 = 45 pairs.
            for (int s = 0; s < nSamples; ++s) {
                fast += fastSingle.sample(s);
                slow += slowSingle.sample(s);
            }
            fast += fastDuo.sample(0, 1) + fastTrio.sample(2, 3, 4);
            slow += slowDuo.sample(0, 1) + slowTrio.sample(2, 3, 4);
            ASSERT_EQ(fast.size(), slow.size());
            for (int i = 0; i < fast.size(); ++i)
                EXPECT_TRUE(samePair(fast[i], slow[i])) << "pair " << i;
        }
    }
}

using SamplersDeathTest = testing::Test;

// EXPECT_EXIT runs each statement in a child process, so the exit does not end the test run. The
// exit code must be 1 and stderr must match the error line, whose wording differs between single
// samples and families.
TEST(SamplersDeathTest, NoValidStateEndsTheProcessWithTheErrorLine)
{
    const SamplerTestDag dag = tinyDag();
    TableGL single(3, 1);
    // An empty list allows no genotype at marker 1, which leaves every pair of paths with
    // likelihood 0.
    single.allowOnly(1, 0, {});
    EXPECT_EXIT(SingleBaum(dag, single, 1, 4, false).sample(0), testing::ExitedWithCode(1),
                "^ERROR\tInsufficient valid data exists for performing phasing.\n$");

    // Parent 0/0, offspring 1/1: no shared haplotype A.
    TableGL duo(3, 2);
    // At marker 2 the shared haplotype would need allele 0 for the parent and allele 1 for the
    // offspring. Each genotype is possible by itself; only the family constraint rules them out.
    duo.allowOnly(2, 0, {{0, 0}});
    duo.allowOnly(2, 1, {{1, 1}});
    EXPECT_EXIT(DuoBaum(dag, duo, 1, 4, true).sample(0, 1), testing::ExitedWithCode(1),
                "^ERROR\tInsufficient valid data exists for phasing in pedigree mode.\n$");

    // Father 0/0, mother 0/0, offspring 0/1.
    TableGL trio(3, 3);
    // Neither parent can pass on allele 1 at marker 0, so the offspring's genotype cannot arise in
    // either order.
    trio.allowOnly(0, 0, {{0, 0}});
    trio.allowOnly(0, 1, {{0, 0}});
    trio.allowOnly(0, 2, {{0, 1}});
    EXPECT_EXIT(TrioBaum(dag, trio, 1, 4, false).sample(0, 1, 2), testing::ExitedWithCode(1),
                "^ERROR\tInsufficient valid data exists for phasing in pedigree mode.\n$");
}
