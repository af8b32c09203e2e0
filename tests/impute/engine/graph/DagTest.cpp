/*
 * Checks single graph levels, and graphs assembled from them, against answers worked out by hand
 * or summed again in plain loops. A small three-level graph from one helper serves the tests of
 * lookups, probabilities and copying; the others build their own levels, or none. A level arrives
 * as parallel lists of parent, child, symbol and weight, and the edge number used in queries is
 * the index into those lists. Child nodes of one level are the parent nodes of the next, so node
 * numbers must agree between neighbouring levels.
 */
#include "impute/engine/graph/DagLevel.h"
#include "impute/engine/graph/ImmutableDag.h"

#include "DagTestPanels.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

// Three levels over biallelic markers:
//   level 0: root -0-> n0 (w 3), root -1-> n1 (w 1)
//   level 1: n0 -0-> c0 (2), n0 -1-> c1 (1), n1 -1-> c1 (1)
//   level 2: n1 -0-> c0 (2), n0 -1-> c1 (1), n0 -0-> c0 (1)
ImmutableDag handBuiltDag()
{
    QList<DagLevel> levels;
    // The weight entering a node equals the weight leaving it: node 0 receives 3 here and passes
    // on 2 + 1 in the next level. Each level therefore totals 4.
    levels.append(DagLevel({0, 0}, {0, 1}, {0, 1}, {3.0f, 1.0f}));
    levels.append(DagLevel({0, 0, 1}, {0, 1, 1}, {0, 1, 1}, {2.0f, 1.0f, 1.0f}));
    // Edge 0 leaves node 1 while edges 1 and 2 leave node 0, so edge order differs from parent
    // order and a lookup that took one for the other would fail.
    levels.append(DagLevel({1, 0, 0}, {0, 1, 0}, {0, 1, 0}, {2.0f, 1.0f, 1.0f}));
    return ImmutableDag(DagTestPanels::markersWithAlleles({2, 2, 2}), levels);
}

}  // namespace

TEST(ImmutableDag, HandBuiltGraphCountsAndEdgeLists)
{
    const ImmutableDag dag = handBuiltDag();
    EXPECT_EQ(dag.nLevels(), 3);
    EXPECT_EQ(dag.markers().nMarkers(), 3);
    // The root counts as a node of its own: 1 + 2 + 2 + 2.
    EXPECT_EQ(dag.totalNodes(), 7);
    EXPECT_EQ(dag.totalEdges(), 8);
    EXPECT_EQ(dag.maxNodes(), 2);
    EXPECT_EQ(dag.maxEdges(), 3);

    EXPECT_EQ(dag.nParentNodes(0), 1);
    EXPECT_EQ(dag.nChildNodes(0), 2);
    EXPECT_EQ(dag.nOutEdges(0, 0), 2);

    // Level 2: out-edges grouped by parent, in-edges by child, each run in
    // increasing edge order.
    EXPECT_EQ(dag.nEdges(2), 3);
    EXPECT_EQ(dag.nOutEdges(2, 0), 2);
    EXPECT_EQ(dag.outEdge(2, 0, 0), 1);
    EXPECT_EQ(dag.outEdge(2, 0, 1), 2);
    EXPECT_EQ(dag.nOutEdges(2, 1), 1);
    EXPECT_EQ(dag.outEdge(2, 1, 0), 0);
    EXPECT_EQ(dag.nInEdges(2, 0), 2);
    EXPECT_EQ(dag.inEdge(2, 0, 0), 0);
    EXPECT_EQ(dag.inEdge(2, 0, 1), 2);
    EXPECT_EQ(dag.nInEdges(2, 1), 1);
    EXPECT_EQ(dag.inEdge(2, 1, 0), 1);
    EXPECT_EQ(dag.parentNode(2, 0), 1);
    EXPECT_EQ(dag.childNode(2, 1), 1);
    EXPECT_EQ(dag.symbol(2, 1), 1);

    EXPECT_EQ(dag.outEdgeBySymbol(2, 0, 0), 2);
    EXPECT_EQ(dag.outEdgeBySymbol(2, 0, 1), 1);
    // -1 answers a symbol that no edge of the parent carries: node 1 has a single out-edge, with
    // symbol 0 in level 2 and symbol 1 in level 1.
    EXPECT_EQ(dag.outEdgeBySymbol(2, 1, 1), -1);
    EXPECT_EQ(dag.outEdgeBySymbol(1, 1, 0), -1);

    // Child node of level-1 edge 0 is node 0: parent of level-2 edges 1 and 2.
    EXPECT_TRUE(dag.isParentOf(1, 0, 1));
    EXPECT_TRUE(dag.isParentOf(1, 0, 2));
    EXPECT_FALSE(dag.isParentOf(1, 0, 0));
    // Same symbol 1 on both edges, but child 1 is not the parent of edge 1.
    EXPECT_FALSE(dag.isParentOf(1, 1, 1));
}

TEST(ImmutableDag, WeightsProbabilitiesAndPositions)
{
    const ImmutableDag dag = handBuiltDag();
    EXPECT_FLOAT_EQ(dag.parentNodeFreq(1, 0), 3.0f);
    EXPECT_FLOAT_EQ(dag.parentNodeFreq(1, 1), 1.0f);
    EXPECT_FLOAT_EQ(dag.edgeFreq(1, 0), 2.0f);
    // The conditional probability divides an edge's weight by that of its parent, here 2 / 3;
    // edgeProb and parentProb divide by the level total, 2 / 4 and 3 / 4.
    EXPECT_FLOAT_EQ(dag.condEdgeProb(1, 0), 2.0f / 3.0f);
    EXPECT_FLOAT_EQ(dag.condEdgeProb(1, 1), 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(dag.condEdgeProb(1, 2), 1.0f);
    EXPECT_FLOAT_EQ(dag.edgeProb(1, 0), 0.5f);
    EXPECT_FLOAT_EQ(dag.parentProb(1, 0), 0.75f);
    EXPECT_FLOAT_EQ(dag.parentProb(0, 0), 1.0f);
    for (int l = 0; l < dag.nLevels(); ++l) {
        for (int p = 0; p < dag.nParentNodes(l); ++p) {
            float sum = 0.0f;
            for (int k = 0; k < dag.nOutEdges(l, p); ++k)
                sum += dag.condEdgeProb(l, dag.outEdge(l, p, k));
            EXPECT_NEAR(sum, 1.0f, 1e-6f);
        }
    }

    // Chance of two draws from one parent taking the same edge, per level.
    const double same[] = {0.625, 2.0 / 3.0, 0.75};
    const QList<double> positions = dag.levelPositions();
    ASSERT_EQ(positions.size(), 3);
    double expected = 0.0;
    for (int l = 0; l < 3; ++l) {
        expected -= std::log10(same[l]);
        EXPECT_NEAR(positions[l], expected, 1e-6);
    }
}

TEST(ImmutableDag, SingleSuccessorLevelAddsNothingToPositions)
{
    QList<DagLevel> levels;
    levels.append(DagLevel({0, 0}, {0, 1}, {0, 1}, {3.0f, 1.0f}));
    // Each parent has one out-edge, so two draws must agree: the chance is 1, its logarithm 0, and
    // the second position equals the first exactly, without a tolerance.
    levels.append(DagLevel({0, 1}, {0, 1}, {1, 0}, {3.0f, 1.0f}));
    const ImmutableDag dag(DagTestPanels::markersWithAlleles({2, 2}), levels);
    const QList<double> positions = dag.levelPositions();
    ASSERT_EQ(positions.size(), 2);
    EXPECT_EQ(positions[1], positions[0]);
    EXPECT_GT(positions[0], 0.0);
}

TEST(ImmutableDag, CopyAndMoveAssignment)
{
    ImmutableDag source = handBuiltDag();
    ImmutableDag copy;
    copy = source;
    EXPECT_EQ(copy.nLevels(), 3);
    EXPECT_EQ(copy.totalEdges(), 8);
    EXPECT_EQ(source.nLevels(), 3);

    ImmutableDag moved;
    moved = std::move(source);
    // From here on only moved and copy are read, as source need not hold its levels after the
    // move.
    EXPECT_EQ(moved.nLevels(), 3);
    EXPECT_EQ(moved.levelPositions().size(), 3);
    EXPECT_EQ(moved.outEdge(2, 1, 0), 0);
    // The copy is independent of what happened to its source.
    EXPECT_EQ(copy.outEdge(2, 1, 0), 0);
    EXPECT_EQ(copy.levelPositions().size(), 3);
}

TEST(ImmutableDag, GraphsWithoutLevelsAreSafeToQuery)
{
    const ImmutableDag empty;
    EXPECT_EQ(empty.nLevels(), 0);
    EXPECT_EQ(empty.markers().nMarkers(), 0);
    EXPECT_TRUE(empty.levelPositions().isEmpty());
    EXPECT_EQ(empty.maxNodes(), 0);
    EXPECT_EQ(empty.maxEdges(), 0);

    const ImmutableDag noLevels{MarkerList(QList<Marker>()), QList<DagLevel>()};
    EXPECT_EQ(noLevels.nLevels(), 0);
    // The root is counted even when the level list is empty.
    EXPECT_EQ(noLevels.totalNodes(), 1);
    EXPECT_EQ(noLevels.totalEdges(), 0);
    EXPECT_TRUE(noLevels.levelPositions().isEmpty());

    const ImmutableDag fromNoPairs(HapPairs(), QVector<float>(), 500, 0.8f);
    EXPECT_EQ(fromNoPairs.nLevels(), 0);
    EXPECT_TRUE(fromNoPairs.levelPositions().isEmpty());
}

TEST(DagLevel, LevelsPastSixteenBitsAreStoredWide)
{
    // 70,000 edges: parent e/2, child e, symbol e%2.
    const int n = 70000;
    QVector<int> parents(n), children(n), symbols(n);
    QVector<float> weights(n, 1.0f);
    for (int e = 0; e < n; ++e) {
        parents[e] = e / 2;
        children[e] = e;
        symbols[e] = e % 2;
    }
    const DagLevel level(parents, children, symbols, weights);
    EXPECT_TRUE(level.isWide());
    EXPECT_EQ(level.nEdges(), n);
    EXPECT_EQ(level.nParentNodes(), n / 2);
    EXPECT_EQ(level.nChildNodes(), n);
    // Parent p owns edges 2p and 2p + 1, so the last edge, 69999, leaves node 34999 with symbol 1.
    // The highest numbers are checked because a 16-bit store would change them: 69999 would come
    // back as 4463.
    EXPECT_EQ(level.parentNode(n - 1), n / 2 - 1);
    EXPECT_EQ(level.childNode(n - 1), n - 1);
    EXPECT_EQ(level.outEdge(n / 2 - 1, 1), n - 1);
    EXPECT_EQ(level.outEdgeBySymbol(n / 2 - 1, 1), n - 1);
    EXPECT_EQ(level.inEdge(n - 1, 0), n - 1);
    EXPECT_FLOAT_EQ(level.total(), float(n));

    QList<DagLevel> levels;
    levels.append(level);
    const ImmutableDag dag(DagTestPanels::markersWithAlleles({2}), levels);
    EXPECT_EQ(dag.maxEdges(), n);
    EXPECT_EQ(dag.maxNodes(), n);
    EXPECT_EQ(dag.totalNodes(), 1 + n);

    const DagLevel small({0, 0}, {0, 1}, {0, 1}, {1.0f, 1.0f});
    EXPECT_FALSE(small.isWide());
}

TEST(DagLevel, NodeWeightsAreOutEdgeSumsInEdgeOrder)
{
    // Weights far apart in size, so that a sum in another order or of other
    // edges gives other bits; a narrow level and a wide one, whose weights
    // lie behind index arrays of the other width.
    for (const int n : {7, 70001}) {
        QVector<int> parents(n), children(n), symbols(n);
        QVector<float> weights(n);
        for (int e = 0; e < n; ++e) {
            // With n = 7 there are three parents: node 0 gets edges 0, 3 and 6, node 1 gets 2 and
            // 5, node 2 gets 1 and 4. The out-edges of a node are thus scattered over the edge
            // list.
            parents[e] = (e * 5) % (n / 3 + 1);
            children[e] = e % 4;
            symbols[e] = e % 3;
            // Floats near 3.0e7 are 2 apart, so adding a weight between 1 and 2 has to round and
            // the order of adding matters. No weight is below 1, so the division by a node's sum
            // further down never meets zero.
            weights[e] = e % 3 == 0 ? 3.0e7f + float(e) : 1.0f + 0.25f * float(e % 5);
        }
        const DagLevel level(parents, children, symbols, weights);
        EXPECT_EQ(level.isWide(), n > DagLevel::narrowLimit);
        float total = 0.0f;
        for (int node = 0; node < level.nParentNodes(); ++node) {
            float sum = 0.0f;
            for (int k = 0; k < level.nOutEdges(node); ++k)
                sum += level.edgeWeight(level.outEdge(node, k));
            ASSERT_EQ(level.nodeWeight(node), sum) << "n " << n << " node " << node;
            // The level's total is built from the node sums in node order; adding the edges
            // straight through could round differently and fail the exact comparison.
            total += sum;
            for (int k = 0; k < level.nOutEdges(node); ++k) {
                const int e = level.outEdge(node, k);
                ASSERT_EQ(level.condEdgeProb(e), level.edgeWeight(e) / sum);
            }
        }
        EXPECT_EQ(level.total(), total);
        if (!level.isWide()) {
            const NarrowDagLevel narrow = level.narrow();
            EXPECT_EQ(narrow.nEdges, n);
            EXPECT_EQ(narrow.nParents, level.nParentNodes());
            for (int e = 0; e < n; ++e) {
                EXPECT_EQ(narrow.childNode(e), children[e]);
                EXPECT_EQ(narrow.parentNode(e), parents[e]);
                EXPECT_EQ(narrow.symbol(e), symbols[e]);
                EXPECT_EQ(narrow.condEdgeProb(e), level.condEdgeProb(e));
                EXPECT_EQ(narrow.edgeWeight(e), weights[e]);
            }
            // The same sum bit for bit, as the samplers' values depend on it.
            for (int node = 0; node < level.nParentNodes(); ++node)
                ASSERT_EQ(narrow.nodeWeight(node), level.nodeWeight(node)) << "n " << n << " node " << node;
            // No result is checked here: the calls just have to run on a filled view.
            narrow.prefetchForward();
            narrow.prefetchTraceback();
        }
    }
}
