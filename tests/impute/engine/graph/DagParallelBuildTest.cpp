#include "impute/engine/graph/DagBuildLevel.h"
#include "impute/engine/graph/DagBuildThreads.h"
#include "impute/engine/graph/DagBuilder.h"
#include "impute/engine/graph/ImmutableDag.h"
#include "impute/engine/graph/ParallelDagBuild.h"

#include "DagTestPanels.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using DagTestPanels::hapPairs;
using DagTestPanels::randomPanel;

namespace {

// Uneven weights, so that float sums depend on the order of their terms.
QVector<float> unevenWeights(int n)
{
    QVector<float> weights(n);
    for (int h = 0; h < n; ++h)
        weights[h] = 0.1f + 0.37f * float((h * 7) % 11) + 0.013f * float(h % 5);
    return weights;
}

bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Same levels edge for edge, weights bit for bit.
void expectSameGraph(const ImmutableDag& expected, const ImmutableDag& actual)
{
    ASSERT_EQ(actual.nLevels(), expected.nLevels());
    for (int l = 0; l < expected.nLevels(); ++l) {
        SCOPED_TRACE(testing::Message() << "level " << l);
        ASSERT_EQ(actual.nEdges(l), expected.nEdges(l));
        for (int e = 0; e < expected.nEdges(l); ++e) {
            ASSERT_EQ(actual.parentNode(l, e), expected.parentNode(l, e));
            ASSERT_EQ(actual.childNode(l, e), expected.childNode(l, e));
            ASSERT_EQ(actual.symbol(l, e), expected.symbol(l, e));
            ASSERT_TRUE(sameBits(actual.edgeFreq(l, e), expected.edgeFreq(l, e)));
        }
    }
    EXPECT_EQ(actual.levelPositions(), expected.levelPositions());
}

// Batches big enough are split whether or not that pays.
ImmutableDag built(const HapPairs& pairs, const QVector<float>& weights, int lookAhead,
                   float scale, int nThreads, double minVisitsPerTask)
{
    return ImmutableDag(
        pairs.markers(),
        DagBuilder(pairs, weights, lookAhead, scale, nThreads, minVisitsPerTask, false).levels());
}

// A chain of working levels over all markers of the pairs, no merge done.
class Chain
{
public:
    Chain(const HapPairs& pairs, const QVector<float>& weights) : m_pairs(pairs), m_weights(weights)
    {
        m_levels.emplace_back(new DagBuildLevel(m_pairs, m_weights));
        for (int m = 1; m <= pairs.lastMarker(); ++m) {
            DagBuildLevel* prev = m_levels.back().get();
            m_levels.emplace_back(new DagBuildLevel(m_pairs, prev));
            prev->next = m_levels.back().get();
        }
    }
    DagBuildLevel& level(int m) { return *m_levels[size_t(m)]; }

private:
    HapPairs m_pairs;
    QVector<float> m_weights;
    std::vector<std::unique_ptr<DagBuildLevel>> m_levels;
};

}  // namespace

TEST(DagParallelBuild, ThreadsRunEveryTaskOnce)
{
    // Helpers that spin between runs, and helpers that sleep at once; runs
    // back to back reuse the claim word, more tasks than one word holds
    // take several.
    for (int spin : {0, 1000}) {
        SCOPED_TRACE(spin);
        DagBuildThreads threads(4, spin);
        EXPECT_EQ(threads.size(), 4);
        for (int nTasks : {0, 1, 3, 4, 97, 1000, 2, 2, 2, DagBuildThreads::maxTasks + 5}) {
            SCOPED_TRACE(nTasks);
            std::vector<std::atomic<int>> runs(size_t(nTasks) + 1);
            std::atomic<bool> threadInRange{true};
            threads.run(nTasks, [&](int k, int thread) {
                runs[size_t(k)]++;
                if (thread < 0 || thread >= 4)
                    threadInRange = false;
            });
            for (int k = 0; k < nTasks; ++k)
                ASSERT_EQ(runs[size_t(k)].load(), 1) << "task " << k;
            EXPECT_EQ(runs[size_t(nTasks)].load(), 0);
            EXPECT_TRUE(threadInRange);
        }
    }
}

TEST(DagParallelBuild, RunReturnsOnlyWhenEveryTaskHasReturned)
{
    // Slow tasks on the helpers: the caller must not return before their
    // results are written, and must see them.
    DagBuildThreads threads(3, 50);
    for (int round = 0; round < 200; ++round) {
        std::vector<int> results(6, 0);
        threads.run(6, [&](int k, int) {
            if (k % 2 == 1)
                std::this_thread::sleep_for(std::chrono::microseconds(round % 7 * 30));
            results[size_t(k)] = k + 1;
        });
        for (int k = 0; k < 6; ++k)
            ASSERT_EQ(results[size_t(k)], k + 1) << "round " << round << " task " << k;
    }
}

TEST(DagParallelBuild, SplittingStopsForLongerEachTimeItDoesNotPay)
{
    const int run = DagSplitPayoff::runLength;
    const int pause = DagSplitPayoff::leastPause;
    DagSplitPayoff payoff;
    // Whole batches are measured first, at 20 ns a visit.
    for (int k = 0; k < DagSplitPayoff::wholeBatchesFirst; ++k) {
        EXPECT_FALSE(payoff.shouldSplit()) << k;
        payoff.record(false, 1000.0, 20e-6);
    }
    // A run of split batches at the given time per batch, the first of
    // them slow (helpers waking), which is left out.
    auto splitRun = [&](double seconds) {
        for (int k = 0; k < run; ++k) {
            ASSERT_TRUE(payoff.shouldSplit()) << k;
            payoff.record(true, 1000.0, k == 0 ? 1e-3 : seconds);
        }
    };
    auto wholeUntilSplit = [&]() {
        int whole = 0;
        while (!payoff.shouldSplit()) {
            payoff.record(false, 1000.0, 20e-6);
            ++whole;
        }
        payoff.record(true, 1000.0, 10e-6);  // the split batch asked for
        return whole;
    };
    // Twice as fast split: splitting goes on.
    splitRun(10e-6);
    splitRun(10e-6);
    // As slow split as whole: a pause of whole batches, then splitting is
    // tried again; failing again doubles the pause, success halves it.
    splitRun(20e-6);
    EXPECT_EQ(wholeUntilSplit(), pause);
    for (int k = 1; k < run; ++k) {
        ASSERT_TRUE(payoff.shouldSplit());
        payoff.record(true, 1000.0, k < DagSplitPayoff::warmUpBatches ? 1e-3 : 30e-6);
    }
    EXPECT_EQ(wholeUntilSplit(), 2 * pause);
    for (int k = 1; k < run; ++k) {
        ASSERT_TRUE(payoff.shouldSplit());
        payoff.record(true, 1000.0, 5e-6);
    }
    splitRun(30e-6);
    EXPECT_EQ(wholeUntilSplit(), 2 * pause);
    // Batches without visits tell nothing.
    payoff.record(true, 0.0, 1.0);
    EXPECT_TRUE(payoff.shouldSplit());
}

TEST(DagParallelBuild, GraphIsTheSameForEveryThreadCountAndTaskSize)
{
    // Short look-aheads make the horizon weight steer the build; a minimum
    // of one visit per task splits every level's judgements as finely as
    // the threads allow.
    struct Case
    {
        int nMarkers;
        int nHaplotypes;
        int nFounders;
        int lookAhead;
        float scale;
    };
    const Case cases[] = {
        {40, 300, 12, 500, 0.8f},
        {60, 400, 30, 4, 0.8f},
        {50, 240, 8, 2, 1.0f},
        {30, 200, 100, 10, 3.0f},
    };
    unsigned seed = 31;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nHaplotypes << " haplotypes, look-ahead " << c.lookAhead);
        QVector<int> nAlleles(c.nMarkers);
        for (int m = 0; m < c.nMarkers; ++m)
            nAlleles[m] = 2 + (m % 5 == 0);
        const HapPairs pairs = hapPairs(nAlleles, randomPanel(nAlleles, c.nHaplotypes, c.nFounders, ++seed));
        const QVector<float> weights = unevenWeights(c.nHaplotypes);
        const ImmutableDag serial = built(pairs, weights, c.lookAhead, c.scale, 1, 20000.0);
        expectSameGraph(serial, built(pairs, weights, c.lookAhead, c.scale, 4, 1.0));
        expectSameGraph(serial, built(pairs, weights, c.lookAhead, c.scale, 3, 50.0));
        expectSameGraph(serial, buildDag(pairs, weights, c.lookAhead, c.scale, 2));
        // Split while it pays: which batches are split depends on timing.
        expectSameGraph(serial, ImmutableDag(pairs.markers(),
                                             DagBuilder(pairs, weights, c.lookAhead, c.scale, 4, 1.0)
                                                 .levels()));
    }
}

TEST(DagParallelBuild, HorizonWeightIsSummedInPairOrder)
{
    // Every tail visit of a merge adds its weight in the order one thread
    // would: the float total is bit for bit the same however split.
    // Level 4 of three-allele markers has dozens of nodes to pair.
    QVector<int> nAlleles(9, 3);
    const HapPairs pairs = hapPairs(nAlleles, randomPanel(nAlleles, 300, 60, 5));
    const QVector<float> weights = unevenWeights(300);
    Chain serialChain(pairs, weights);
    Chain parallelChain(pairs, weights);
    DagBuilder serial(4.0f);
    DagBuilder parallel(4.0f, 4, 1.0, false);
    serial.mergeLevel(serialChain.level(4));
    parallel.mergeLevel(parallelChain.level(4));
    ASSERT_GT(serial.horizonWeight(), 0.0f);
    EXPECT_TRUE(sameBits(parallel.horizonWeight(), serial.horizonWeight()))
        << serial.horizonWeight() << " vs " << parallel.horizonWeight();
}

TEST(DagParallelBuild, GraphsBuiltTogetherAreThoseBuiltAlone)
{
    QVector<int> nAlleles(40, 2);
    const HapPairs pairs = hapPairs(nAlleles, randomPanel(nAlleles, 200, 10, 77), true);
    const QVector<float> weights = unevenWeights(200);
    const std::vector<float> scales = {0.8f, 1.0f, 2.5f};
    for (int nThreads : {1, 2, 5}) {
        SCOPED_TRACE(nThreads);
        const std::vector<ImmutableDag> graphs = buildDags(pairs, weights, 500, scales, nThreads);
        ASSERT_EQ(graphs.size(), scales.size());
        for (size_t g = 0; g < scales.size(); ++g) {
            SCOPED_TRACE(scales[g]);
            EXPECT_EQ(graphs[g].markers(), pairs.markers());
            expectSameGraph(buildDag(pairs, weights, 500, scales[g], 1), graphs[g]);
        }
    }
    EXPECT_TRUE(buildDags(pairs, weights, 500, {}, 4).empty());
}

TEST(DagParallelBuild, JumpsAlongSingleEdgeChainsGiveTheSameGraph)
{
    // Panels whose haplotypes share long stretches and carry rare variants,
    // as real ones do, have long chains of single-edge nodes; the chains
    // break where weights are summed in another order (uneven weights),
    // at markers of three alleles and where merges join nodes. Long
    // look-aheads grow one level at a time, so chain ends fall behind.
    struct Case
    {
        int nMarkers;
        int nHaplotypes;
        int nFounders;
        int lookAhead;
        float scale;
        bool even;
        int nThreads;
    };
    const Case cases[] = {
        {300, 200, 6, 500, 0.8f, true, 1},  {300, 200, 6, 500, 0.8f, false, 1},
        {400, 160, 20, 40, 0.8f, true, 1},  {250, 240, 4, 10, 1.0f, false, 3},
        {200, 120, 60, 500, 3.0f, true, 4},
    };
    unsigned seed = 71;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nHaplotypes << " haplotypes of " << c.nFounders
                                        << " founders, look-ahead " << c.lookAhead
                                        << (c.even ? ", even weights" : ", uneven weights"));
        QVector<int> nAlleles(c.nMarkers);
        for (int m = 0; m < c.nMarkers; ++m)
            nAlleles[m] = 2 + (m % 37 == 5);
        QVector<QVector<int>> panel = randomPanel(nAlleles, c.nHaplotypes, c.nFounders, ++seed);
        // A rare variant in one or two haplotypes every few markers.
        for (int m = 3; m < c.nMarkers; m += 3) {
            const int h = int((seed * 131u + unsigned(m) * 977u) % unsigned(c.nHaplotypes));
            panel[h][m] = nAlleles[m] - 1 - panel[h][m] % nAlleles[m];
            if (m % 2 == 0)
                panel[(h + 1) % c.nHaplotypes][m] = panel[h][m];
        }
        const HapPairs pairs = hapPairs(nAlleles, panel);
        const QVector<float> weights =
            c.even ? QVector<float>(c.nHaplotypes, 0.25f) : unevenWeights(c.nHaplotypes);
        const ImmutableDag walked(pairs.markers(),
                                  DagBuilder(pairs, weights, c.lookAhead, c.scale, 1,
                                             DagBuilder::defaultMinVisitsPerTask, false, false)
                                      .levels());
        expectSameGraph(walked, ImmutableDag(pairs.markers(),
                                             DagBuilder(pairs, weights, c.lookAhead, c.scale,
                                                        c.nThreads, 1.0, false)
                                                 .levels()));
    }
}
