/*
 * Checks the graphs that are built from weighted haplotypes, one level per marker, by walking them
 * through the Dag interface. Two helpers carry most of the work: expectWellFormed() tests the
 * graph's own consistency, and expectHaplotypePaths() follows each haplotype from the root and
 * compares edge weights with sums it collects itself. Random panels go through both, while small
 * hand-made panels pin down merging, edge order, reversal and weights of zero. The look-ahead rule
 * and the block-wise allele reader are tested directly.
 */
#include "impute/engine/graph/DagAlleleBlock.h"
#include "impute/engine/graph/DagBuilder.h"
#include "impute/engine/graph/ImmutableDag.h"

#include "DagTestPanels.h"

#include <QSet>
#include <gtest/gtest.h>

using DagTestPanels::hapPairs;
using DagTestPanels::randomPanel;

namespace {

// Structural invariants of a finished graph.
void expectWellFormed(const Dag& dag)
{
    // A failing ASSERT leaves only this helper; the calling test carries on with its next
    // statement.
    ASSERT_GT(dag.nLevels(), 0);
    EXPECT_EQ(dag.nParentNodes(0), 1);
    for (int l = 0; l < dag.nLevels(); ++l) {
        SCOPED_TRACE(l);
        ASSERT_GT(dag.nEdges(l), 0);
        // The children of one level are the parents of the next, under the same numbers, which is
        // what lets a walk pass childNode() on as the next parent.
        if (l + 1 < dag.nLevels()) {
            ASSERT_EQ(dag.nChildNodes(l), dag.nParentNodes(l + 1));
        }
        QVector<int> outCount(dag.nParentNodes(l)), inCount(dag.nChildNodes(l));
        for (int e = 0; e < dag.nEdges(l); ++e) {
            // The range checks are fatal because the node numbers index the counters below.
            ASSERT_GE(dag.parentNode(l, e), 0);
            ASSERT_LT(dag.parentNode(l, e), dag.nParentNodes(l));
            ASSERT_GE(dag.childNode(l, e), 0);
            ASSERT_LT(dag.childNode(l, e), dag.nChildNodes(l));
            // Holds only if every edge carries some weight, so panels passed here need positive
            // haplotype weights.
            EXPECT_GT(dag.edgeFreq(l, e), 0.0f);
            ++outCount[dag.parentNode(l, e)];
            ++inCount[dag.childNode(l, e)];
        }
        for (int p = 0; p < dag.nParentNodes(l); ++p) {
            ASSERT_GT(outCount[p], 0) << "parent " << p;
            ASSERT_EQ(dag.nOutEdges(l, p), outCount[p]);
            // Symbols must be unique per parent, or looking up an edge by its allele would be
            // ambiguous.
            QSet<int> symbols;
            float probSum = 0.0f;
            for (int k = 0; k < dag.nOutEdges(l, p); ++k) {
                const int e = dag.outEdge(l, p, k);
                EXPECT_EQ(dag.parentNode(l, e), p);
                symbols.insert(dag.symbol(l, e));
                probSum += dag.condEdgeProb(l, e);
            }
            EXPECT_EQ(symbols.size(), outCount[p]) << "duplicate symbol at parent " << p;
            EXPECT_NEAR(probSum, 1.0f, 1e-5f);
        }
        for (int c = 0; c < dag.nChildNodes(l); ++c) {
            ASSERT_GT(inCount[c], 0) << "child " << c;
            ASSERT_EQ(dag.nInEdges(l, c), inCount[c]);
            for (int k = 0; k < dag.nInEdges(l, c); ++k)
                EXPECT_EQ(dag.childNode(l, dag.inEdge(l, c, k)), c);
        }
    }
    // Equal neighbours are allowed: a graph with one edge per level has all its positions at 0.
    const QList<double> positions = dag.levelPositions();
    ASSERT_EQ(positions.size(), dag.nLevels());
    for (int l = 1; l < positions.size(); ++l)
        EXPECT_GE(positions[l], positions[l - 1]);
}

// Every haplotype runs from the root along edges carrying its alleles; the
// edge weights are the summed weights of the haplotypes on them.
void expectHaplotypePaths(const Dag& dag, const HapPairs& pairs, const QVector<float>& weights)
{
    QVector<QVector<double>> pathWeight(dag.nLevels());
    for (int l = 0; l < dag.nLevels(); ++l)
        pathWeight[l].fill(0.0, dag.nEdges(l));
    for (int h = 0; h < 2 * pairs.nPairs(); ++h) {
        int node = 0;
        for (int l = 0; l < dag.nLevels(); ++l) {
            // The lookup gives -1 when the node has no edge for the allele; the fatal check stops
            // before that is used as an index.
            const int e = dag.outEdgeBySymbol(l, node, pairs.allele(l, h));
            ASSERT_NE(e, -1) << "haplotype " << h << " level " << l;
            pathWeight[l][e] += weights[h];
            node = dag.childNode(l, e);
        }
    }
    // The tolerance is relative to the edge's weight. An edge that no haplotype runs along gets a
    // tolerance of 0, so it fails if its frequency is positive.
    for (int l = 0; l < dag.nLevels(); ++l)
        for (int e = 0; e < dag.nEdges(l); ++e)
            EXPECT_NEAR(dag.edgeFreq(l, e), pathWeight[l][e], 1e-3 * pathWeight[l][e]);
}

QVector<float> unitWeights(int n)
{
    return QVector<float>(n, 1.0f);
}

}  // namespace

TEST(DagBuilder, RandomPanelsGiveWellFormedGraphsCarryingEveryHaplotype)
{
    struct Case
    {
        int nMarkers;
        int nHaplotypes;
        int nFounders;
        int lookAhead;
        float scale;
        bool reverse;
    };
    const Case cases[] = {
        {1, 10, 3, 500, 0.8f, false},   {12, 40, 4, 500, 0.8f, false}, {30, 60, 6, 5, 0.8f, true},
        {25, 80, 8, 1, 1.0f, false},    {40, 100, 5, 500, 0.1f, false}, {20, 50, 50, 3, 3.0f, true},
        {60, 200, 10, 500, 0.8f, true},
    };
    unsigned seed = 7;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nMarkers << " markers, " << c.nHaplotypes << " haplotypes");
        QVector<int> nAlleles(c.nMarkers);
        // The counts repeat as 4, 3, 2, 1, so panels of four or more markers include one with a
        // single allele.
        for (int m = 0; m < c.nMarkers; ++m)
            nAlleles[m] = 1 + (m * 7 + 3) % 4;  // 1 to 4 alleles
        const HapPairs pairs = hapPairs(nAlleles, randomPanel(nAlleles, c.nHaplotypes, c.nFounders, ++seed), c.reverse);
        QVector<float> weights(c.nHaplotypes);
        // Uneven but positive weights: every third haplotype gets 0.01, the others between 1/4 and
        // 1. A mix-up of haplotypes therefore shows in the edge sums.
        for (int h = 0; h < c.nHaplotypes; ++h)
            weights[h] = h % 3 == 0 ? 0.01f : 1.0f / (1 + h % 4);
        const ImmutableDag dag(pairs, weights, c.lookAhead, c.scale);
        ASSERT_EQ(dag.nLevels(), c.nMarkers);
        EXPECT_EQ(dag.markers(), pairs.markers());
        expectWellFormed(dag);
        expectHaplotypePaths(dag, pairs, weights);
    }
}

TEST(DagBuilder, IdenticalHaplotypesGiveOneEdgePerLevel)
{
    const QVector<int> nAlleles = {2, 3, 2, 4, 1, 2};
    const QVector<int> haplotype = {1, 2, 0, 3, 0, 1};
    const HapPairs pairs = hapPairs(nAlleles, QVector<QVector<int>>(8, haplotype));
    const QVector<float> weights = {0.5f, 0.25f, 1.0f, 1.0f, 0.5f, 0.25f, 1.0f, 1.0f};
    const ImmutableDag dag(pairs, weights, 500, 0.8f);
    ASSERT_EQ(dag.nLevels(), 6);
    for (int l = 0; l < 6; ++l) {
        ASSERT_EQ(dag.nEdges(l), 1);
        EXPECT_EQ(dag.symbol(l, 0), haplotype[l]);
        // All eight haplotypes share the edge, so it carries the sum of the weights, 5.5.
        EXPECT_FLOAT_EQ(dag.edgeFreq(l, 0), 5.5f);
        EXPECT_FLOAT_EQ(dag.levelPositions()[l], 0.0);
    }
    // One node before each of the six levels and one after the last.
    EXPECT_EQ(dag.totalNodes(), 7);
}

TEST(DagBuilder, OneMarkerGivesOneChildPerAllele)
{
    // The panel is indexed by haplotype first: six haplotypes with one marker each.
    const HapPairs pairs = hapPairs({4}, {{2}, {0}, {2}, {3}, {0}, {2}});
    const ImmutableDag dag(pairs, unitWeights(6), 500, 0.8f);
    ASSERT_EQ(dag.nLevels(), 1);
    EXPECT_EQ(dag.nParentNodes(0), 1);
    ASSERT_EQ(dag.nChildNodes(0), 3);
    // Edges in order of first occurrence: 2, 0, 3.
    EXPECT_EQ(dag.symbol(0, 0), 2);
    EXPECT_EQ(dag.symbol(0, 1), 0);
    EXPECT_EQ(dag.symbol(0, 2), 3);
    EXPECT_FLOAT_EQ(dag.edgeFreq(0, 0), 3.0f);
    // Allele 1 exists at the marker but no haplotype carries it, so it gets no edge.
    EXPECT_EQ(dag.outEdgeBySymbol(0, 0, 1), -1);
    EXPECT_EQ(dag.levelPositions().size(), 1);
}

TEST(DagBuilder, ReversedPairsBuildOverReversedMarkers)
{
    const QVector<int> nAlleles = {2, 3, 2};
    const HapPairs forward = hapPairs(nAlleles, {{0, 2, 1}, {1, 0, 1}, {0, 2, 0}, {0, 1, 1}});
    const HapPairs reversed = hapPairs(nAlleles, {{0, 2, 1}, {1, 0, 1}, {0, 2, 0}, {0, 1, 1}}, true);
    const ImmutableDag dag(reversed, unitWeights(4), 500, 0.8f);
    ASSERT_EQ(dag.nLevels(), 3);
    EXPECT_EQ(dag.markers().marker(0).nAlleles(), 2);
    EXPECT_EQ(dag.markers().marker(1).nAlleles(), 3);
    // The allele counts 2, 3, 2 read the same in both directions, so only the id shows that level
    // 0 is the last input marker.
    EXPECT_EQ(dag.markers().marker(0).id(), QByteArray("m2"));
    expectHaplotypePaths(dag, reversed, unitWeights(4));
}

TEST(DagBuilder, LookAheadTarget)
{
    struct Case
    {
        float ratio;
        int depth;
        int n;
        int expected;
    };
    // Some rows sit on either side of a limit. For n = 10 the first limit is 8.5, so depth 9 holds
    // and depth 8 grows. For n = 500, depth 475 is exactly 0.95 n and does not count as beyond it,
    // while 480 does.
    const Case cases[] = {
        {0.0f, 499, 500, 10},   {1.0f, 3, 500, 10},      // little weight at the horizon
        {1.5f, 9, 10, 10},      {1.5f, 8, 10, 11},       // 0.85 n > depth: round(0.95 n + 0.5) + 1
        {1.5f, 400, 500, 477},  {5.0f, 100, 500, 477},
        {1.5f, 480, 500, 500},  {2.0f, 499, 500, 500},   // held
        {3.0f, 480, 500, 575},  {3.0f, 475, 500, 500},   // ratio > 2 and depth > 0.95 n
        {2.5f, 10, 10, 12},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DagBuilder::lookAheadTarget(c.ratio, c.depth, c.n), c.expected)
            << c.ratio << " " << c.depth << " " << c.n;
}

TEST(DagBuilder, LookAheadDecidesWhetherHaplotypesThatPartLaterShareANode)
{
    // Two founders, ten copies each, that differ at marker 0 and again at
    // marker 20, alike in between. Their nodes after marker 0 look alike
    // over any look-ahead shorter than 20 markers.
    const int nMarkers = 40;
    QVector<int> a(nMarkers, 0), b(nMarkers, 0);
    b[0] = 1;
    b[20] = 1;
    QVector<QVector<int>> haplotypes;
    for (int i = 0; i < 10; ++i)
        haplotypes << a << b;
    const HapPairs pairs = hapPairs(QVector<int>(nMarkers, 2), haplotypes);
    // Whether the graph admits b's first allele followed by a's allele at 20.
    auto admitsRecombinant = [&](const Dag& dag) {
        int node = 0;
        for (int l = 0; l < nMarkers; ++l) {
            // Allele 1 at marker 0 is b's and allele 0 at marker 20 is a's; no haplotype has both,
            // so this path exists only if the two founders' nodes were merged before marker 20.
            const int e = dag.outEdgeBySymbol(l, node, l == 0 ? 1 : 0);
            if (e == -1)
                return false;
            node = dag.childNode(l, e);
        }
        return true;
    };
    const ImmutableDag longLook(pairs, unitWeights(20), 500, 0.8f);
    EXPECT_EQ(longLook.nParentNodes(1), 2);
    EXPECT_FALSE(admitsRecombinant(longLook));
    const ImmutableDag shortLook(pairs, unitWeights(20), 5, 0.8f);
    // Both edges of level 0 now lead to one node, as the difference at marker 20 lies beyond the
    // five markers looked at.
    EXPECT_EQ(shortLook.nParentNodes(1), 1);
    EXPECT_TRUE(admitsRecombinant(shortLook));
    // Merging adds paths but must not lose any: all 20 haplotypes still run through with their
    // full weights.
    expectHaplotypePaths(shortLook, pairs, unitWeights(20));
}

TEST(DagBuilder, LiveEdgeOfWeightZeroKeepsItsLevelWhole)
{
    // The only haplotype with allele 1 at marker 1 weighs nothing.
    const HapPairs pairs = hapPairs({2, 2, 2}, {{0, 0, 1}, {0, 1, 1}, {1, 0, 0}, {0, 0, 1}});
    const QVector<float> weights = {1.0f, 0.0f, 1.0f, 1.0f};
    const ImmutableDag dag(pairs, weights, 500, 0.8f);
    ASSERT_EQ(dag.nLevels(), 3);
    // expectWellFormed() demands positive edge weights and would reject the weightless edge, so
    // only symbols and parent numbers are checked.
    for (int l = 0; l < 3; ++l)
        for (int e = 0; e < dag.nEdges(l); ++e) {
            EXPECT_GE(dag.symbol(l, e), 0);
            EXPECT_LT(dag.parentNode(l, e), dag.nParentNodes(l));
        }
    // Haplotype 1 is included although it weighs nothing: its path must exist too.
    for (int h = 0; h < 4; ++h) {
        int node = 0;
        for (int l = 0; l < 3; ++l) {
            const int e = dag.outEdgeBySymbol(l, node, pairs.allele(l, h));
            ASSERT_NE(e, -1) << "haplotype " << h << " level " << l;
            node = dag.childNode(l, e);
        }
    }
}

TEST(DagBuilder, AlleleBlocksReadWhatThePairsHold)
{
    // Blocks of 3 markers over 10, the last one short; and of 64 over 130,
    // whose runs of one-bit markers start anywhere in a byte, given and by
    // default. A wider marker in some blocks; forward and reversed.
    struct Case
    {
        int nMarkers;
        int wideMarker;
        int blockMarkers;
    };
    // Reversal moves the wide marker: 4 of 10 becomes 5, 100 of 130 becomes 29 and 70 becomes 59,
    // so in the long panels it changes to another block of 64. A block size of 0 asks for the
    // default.
    for (const Case& c : {Case{10, 4, 3}, Case{130, 100, 64}, Case{130, 70, 0}}) {
        QVector<int> nAlleles(c.nMarkers, 2);
        nAlleles[c.wideMarker] = 4;
        const QVector<QVector<int>> panel = randomPanel(nAlleles, 6, 3, 9);
        for (bool reverse : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.nMarkers << " markers, reversed " << reverse);
            const HapPairs pairs = hapPairs(nAlleles, panel, reverse);
            // One reader serves all markers in ascending order, so row() has to move on to the
            // next block by itself, for example at marker 3 with blocks of three.
            DagAlleleBlock block(pairs, c.blockMarkers);
            for (int m = 0; m < c.nMarkers; ++m)
                for (int h = 0; h < 6; ++h)
                    ASSERT_EQ(block.row(m)[h], pairs.allele(m, h)) << m << " " << h;
        }
    }
}
