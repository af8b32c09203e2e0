/*
 * Builds the same graph from one panel under two settings of a static threshold that decides how
 * working levels are stored, then compares the results edge by edge. The row build on one thread
 * is the reference, and cell builds on one and three threads must reproduce it.
 */
#include "impute/engine/graph/DagBuildLevel.h"
#include "impute/engine/graph/DagBuilder.h"
#include "impute/engine/graph/ImmutableDag.h"

#include "DagTestPanels.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

ImmutableDag built(const HapPairs& pairs, const QVector<float>& weights, int lookAhead, int nThreads,
                   int cellsAbove)
{
    const int saved = DagBuildLevel::cellsAbove;
    // The threshold is shared by all builds, so it is set before the builder runs and restored
    // before returning.
    DagBuildLevel::cellsAbove = cellsAbove;
    ImmutableDag dag(pairs.markers(),
                     DagBuilder(pairs, weights, lookAhead, 0.8f, nThreads, 1.0, false).levels());
    DagBuildLevel::cellsAbove = saved;
    return dag;
}

// Stricter than ==, which would let 0.0f match -0.0f.
bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

// Levels kept as cells (every level of two alleles here) and as rows give
// the same graph, weights bit for bit, on one thread and on several.
TEST(DagCells, GraphIsTheSameWithLevelsKeptAsCellsOrRows)
{
    struct Case
    {
        int nMarkers;
        int nHaplotypes;
        int nFounders;
        int lookAhead;
    };
    // A look-ahead of 500 exceeds the 80 markers, while 4 and 30 cut it short.
    const Case cases[] = {{80, 300, 12, 500}, {60, 400, 40, 4}, {120, 200, 6, 30}};
    unsigned seed = 71;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nHaplotypes << " haplotypes, look-ahead " << c.lookAhead);
        QVector<int> nAlleles(c.nMarkers);
        // Markers 3, 10, 17 and so on get three alleles, mixing both kinds of level in one graph.
        for (int m = 0; m < c.nMarkers; ++m)
            nAlleles[m] = 2 + (m % 7 == 3);
        const HapPairs pairs = DagTestPanels::hapPairs(
            nAlleles, DagTestPanels::randomPanel(nAlleles, c.nHaplotypes, c.nFounders, ++seed));
        QVector<float> weights(c.nHaplotypes);
        // Uneven weights (0.1, 2.69, 1.21, ...) make float sums sensitive to the order of adding.
        for (int h = 0; h < c.nHaplotypes; ++h)
            weights[h] = 0.1f + 0.37f * float((h * 7) % 11);
        const ImmutableDag rows = built(pairs, weights, c.lookAhead, 1, 1 << 30);
        for (int nThreads : {1, 3}) {
            const ImmutableDag cells = built(pairs, weights, c.lookAhead, nThreads, 0);
            // Counts are asserted first because the loops below index both graphs by the
            // reference's sizes.
            ASSERT_EQ(cells.nLevels(), rows.nLevels());
            for (int l = 0; l < rows.nLevels(); ++l) {
                ASSERT_EQ(cells.nEdges(l), rows.nEdges(l)) << "level " << l;
                for (int e = 0; e < rows.nEdges(l); ++e) {
                    ASSERT_EQ(cells.parentNode(l, e), rows.parentNode(l, e)) << l << " " << e;
                    ASSERT_EQ(cells.childNode(l, e), rows.childNode(l, e)) << l << " " << e;
                    ASSERT_EQ(cells.symbol(l, e), rows.symbol(l, e)) << l << " " << e;
                    ASSERT_TRUE(sameBits(cells.edgeFreq(l, e), rows.edgeFreq(l, e))) << l << " " << e;
                }
            }
        }
    }
}
