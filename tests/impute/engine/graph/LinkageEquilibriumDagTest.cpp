/*
 * Checks a graph with a single node between levels, whose edge weights are allele frequencies
 * estimated from genotype likelihoods. A fake view answers likelihoods from a function, the graph
 * is built from that view and a least frequency, and the results are compared with frequencies
 * worked out by hand. With one parent and one child per level, edge number and symbol coincide and
 * the levels are independent of each other.
 */
#include "impute/engine/graph/LinkageEquilibriumDag.h"

#include "impute/io/model/SplicedGL.h"

#include "DagTestPanels.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>

namespace {

// A likelihood view answering gl from a function.
class FakeGL : public SplicedGL
{
public:
    using Likelihood = std::function<float(int marker, int sample, int a1, int a2)>;
    FakeGL(const QVector<int>& nAlleles, int nSamples, Likelihood likelihood)
        : m_likelihood(std::move(likelihood))
    {
        for (int s = 0; s < nSamples; ++s)
            m_samples.add(s);
        m_viewMarkers = DagTestPanels::markersWithAlleles(nAlleles);
        // Without markers this is -1, so the last index lies before the first and the window is
        // empty.
        m_viewLastMarker = nAlleles.size() - 1;
    }
    float gl(int marker, int sample, int a1, int a2) const override
    {
        return m_likelihood(marker, sample, a1, a2);
    }

private:
    Likelihood m_likelihood;
};

// Sample s observed as the ordered genotype (g[s].first, g[s].second);
// a negative first allele is a missing genotype (all likelihoods 1).
FakeGL::Likelihood genotypes(const QVector<QPair<int, int>>& g)
{
    // g is captured by value because the returned function can outlive the argument.
    return [g](int, int s, int a1, int a2) {
        if (g[s].first < 0)
            return 1.0f;
        // Both orders match, so a 1/2 genotype has likelihood 1 at (1, 2) and at (2, 1), and each
        // allele gets half of the sample.
        const bool match = (a1 == g[s].first && a2 == g[s].second)
                           || (a1 == g[s].second && a2 == g[s].first);
        return match ? 1.0f : 0.0f;
    };
}

}  // namespace

TEST(LinkageEquilibriumDag, FrequenciesPerSampleFlooredAndRenormalised)
{
    // Marker 0: one allele. Marker 1: everyone homozygous for allele 0.
    // Marker 2: one homozygote 0/0, one missing genotype, one 1/2.
    const QVector<int> nAlleles = {1, 2, 3};
    const QVector<QPair<int, int>> marker1 = {{0, 0}, {0, 0}, {0, 0}};
    const QVector<QPair<int, int>> marker2 = {{0, 0}, {-1, -1}, {1, 2}};
    const FakeGL view(nAlleles, 3, [&](int m, int s, int a1, int a2) {
        if (m == 0)
            return 1.0f;
        return genotypes(m == 1 ? marker1 : marker2)(m, s, a1, a2);
    });
    const LinkageEquilibriumDag dag(view, 1e-4f);

    ASSERT_EQ(dag.nLevels(), 3);
    ASSERT_EQ(dag.nEdges(0), 1);
    EXPECT_FLOAT_EQ(dag.edgeFreq(0, 0), 1.0f);

    const float floor = 1e-4f;
    // Allele 1 is not observed, so its frequency 0 is raised to the floor. The sum becomes 1.0001,
    // and both frequencies are divided by it.
    EXPECT_EQ(dag.edgeFreq(1, 0), 1.0f / (1.0f + floor));
    EXPECT_EQ(dag.edgeFreq(1, 1), floor / (1.0f + floor));

    // Per sample: (1, 0, 0), (1/3, 1/3, 1/3), (0, 1/2, 1/2); summed and
    // divided by 3.
    EXPECT_FLOAT_EQ(dag.edgeFreq(2, 0), (1.0f + 1.0f / 3) / 3);
    EXPECT_FLOAT_EQ(dag.edgeFreq(2, 1), (1.0f / 3 + 0.5f) / 3);
    EXPECT_FLOAT_EQ(dag.edgeFreq(2, 2), (1.0f / 3 + 0.5f) / 3);
    // The one parent has weight 1, so weight, conditional and overall probability are the same
    // number.
    EXPECT_FLOAT_EQ(dag.condEdgeProb(2, 1), dag.edgeFreq(2, 1));
    EXPECT_FLOAT_EQ(dag.edgeProb(2, 1), dag.edgeFreq(2, 1));
}

TEST(LinkageEquilibriumDag, DagOperationsAndPositions)
{
    const QVector<int> nAlleles = {1, 2, 4};
    const FakeGL view(nAlleles, 2, [](int, int, int, int) { return 1.0f; });
    const LinkageEquilibriumDag dag(view, 1e-4f);
    EXPECT_EQ(dag.totalEdges(), 7);
    EXPECT_EQ(dag.maxEdges(), 4);
    EXPECT_EQ(dag.totalNodes(), 4);
    EXPECT_EQ(dag.maxNodes(), 1);
    EXPECT_EQ(dag.markers().nMarkers(), 3);
    EXPECT_EQ(dag.nParentNodes(2), 1);
    EXPECT_EQ(dag.nChildNodes(2), 1);
    EXPECT_EQ(dag.nOutEdges(2, 0), 4);
    EXPECT_EQ(dag.nInEdges(2, 0), 4);
    EXPECT_EQ(dag.outEdge(2, 0, 3), 3);
    EXPECT_EQ(dag.inEdge(2, 0, 2), 2);
    EXPECT_EQ(dag.symbol(2, 3), 3);
    EXPECT_EQ(dag.parentNode(2, 3), 0);
    EXPECT_EQ(dag.childNode(2, 3), 0);
    EXPECT_TRUE(dag.isParentOf(0, 0, 1));
    // The symbol itself comes back as the edge, although level 1 has just edges 0 and 1;
    // ImmutableDag answers -1 for a symbol without an edge.
    EXPECT_EQ(dag.outEdgeBySymbol(1, 0, 3), 3);  // no range test
    EXPECT_FLOAT_EQ(dag.parentProb(1, 0), 1.0f);
    EXPECT_FLOAT_EQ(dag.parentNodeFreq(1, 0), 1.0f);
    EXPECT_FLOAT_EQ(dag.edgeFreq(2, 1), 0.25f);

    // Missing genotypes everywhere: uniform frequencies, -log10(1/A) per level.
    const QList<double> positions = dag.levelPositions();
    ASSERT_EQ(positions.size(), 3);
    // A single allele adds -log10(1) = 0; the next levels bring the positions to about 0.301 and
    // 0.903.
    EXPECT_EQ(positions[0], 0.0);
    EXPECT_NEAR(positions[1], std::log10(2.0), 1e-7);
    EXPECT_NEAR(positions[2], std::log10(2.0) + std::log10(4.0), 1e-7);
}

TEST(LinkageEquilibriumDag, EmptyWindowHasNoLevels)
{
    const FakeGL view({}, 2, [](int, int, int, int) { return 1.0f; });
    const LinkageEquilibriumDag dag(view, 1e-4f);
    EXPECT_EQ(dag.nLevels(), 0);
    EXPECT_EQ(dag.totalEdges(), 0);
    EXPECT_EQ(dag.maxEdges(), 0);
    EXPECT_EQ(dag.totalNodes(), 1);
    EXPECT_TRUE(dag.levelPositions().isEmpty());
}
