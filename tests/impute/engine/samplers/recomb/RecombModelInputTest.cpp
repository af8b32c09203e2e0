/*
 * Checks what the sampler's model is fed: switch probabilities from level positions, the view in
 * forward or reverse marker order, and pruned segment lists. Pruning is tested on hand-made cases,
 * then against a plain quadratic reference on random lists, and last through IbsSets, whose result
 * must equal a raw segment search followed by pruneSegments.
 */
#include "tests/impute/engine/ibs/RecombFixtures.h"

#include "impute/engine/ibs/IbsSets.h"
#include "impute/engine/samplers/recomb/RecombModelInput.h"
#include "impute/io/model/WindowData.h"
#include "impute/io/streams/ImputeOpts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include <cmath>
#include <cstring>

using namespace recomb_test;

namespace {

// Takes the list by value because pruneSegments works in place, and the cases stay constant.
QVector<IbsSegment> pruned(QVector<IbsSegment> list)
{
    pruneSegments(list, 1);
    return list;
}

// Comparing bits is stricter than comparing floats, which would accept 0.0 for -0.0.
quint32 bitsOf(float f)
{
    quint32 b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

}  // namespace

TEST(RecombModelInput, SwitchProbabilitiesFollowTheScaledDistances)
{
    const QList<double> positions = {0.0, 0.5, 0.5, 1.75, 10.0};
    const QVector<float> recomb = RecombModelInput::switchProbabilities(positions, 1.0f);
    ASSERT_EQ(recomb.size(), 5);
    EXPECT_EQ(recomb.at(0), 0.0f);
    for (int j = 1; j < 5; ++j) {
        // Both positions are scaled before they are subtracted, as another order could round
        // differently and change the bits. From 0.0 to 0.5 the distance is 0.1, giving 1 -
        // exp(-0.2), about 0.181.
        const double d = std::max(std::fabs(positions.at(j) * 0.2 - positions.at(j - 1) * 0.2), 1e-7);
        const float expected = -expm1f(float(d * -2.0));
        EXPECT_EQ(bitsOf(recomb.at(j)), bitsOf(expected)) << j;
    }
    // Equal positions are floored, never a certain stay.
    EXPECT_GT(recomb.at(2), 0.0f);
    // The floor of 1e-7 times 2 gives about 2e-7, as 1 - exp(-x) is close to x for small x.
    EXPECT_NEAR(recomb.at(2), 2e-7, 1e-12);
    EXPECT_NEAR(recomb.at(1), 1.0 - std::exp(-0.2), 1e-7);
    // The scale multiplies the distance.
    EXPECT_NEAR(RecombModelInput::switchProbabilities(positions, 2.0f).at(1), 1.0 - std::exp(-0.4), 1e-7);
    // The first level has no predecessor, so a single position yields just a 0.
    EXPECT_EQ(RecombModelInput::switchProbabilities({3.0}, 1.0f), QVector<float>({0.0f}));
    EXPECT_TRUE(RecombModelInput::switchProbabilities({}, 1.0f).isEmpty());
}

TEST(RecombModelInput, BuiltFromTheIterationsGraphAndView)
{
    // Rows are markers and columns haplotypes: three markers and two samples of two haplotypes
    // each.
    const Matrix haps = {{0, 0, 1, 1}, {0, 1, 1, 0}, {1, 1, 0, 1}};
    const SampleSet samples = samplesOf(2);
    const SplicedGL view = targetView(samples, callsOf(haps));
    const SampleHapPairs pairs = pairsOf(view.markers(), samples, haps);
    const ImmutableDag dag = prefixTreeDag(view.markers(), haps);
    const IbsSets ibs(dag, pairs, 0.07, 0.13);
    ImputeOpts options;
    const RecombModelInput input(ibs, options, view, true);
    EXPECT_TRUE(input.reverse());
    EXPECT_EQ(input.err(), options.err());
    EXPECT_EQ(input.recomb(), RecombModelInput::switchProbabilities(dag.levelPositions(), 1.0f));
    // The view is presented in the iteration's order.
    EXPECT_EQ(input.view().allele1(0, 1), view.allele1(2, 1));
    // With three markers, reversed marker 2 is marker 0 of the original view.
    EXPECT_EQ(input.view().allele2(2, 0), view.allele2(0, 0));

    WindowData window(nullptr);
    window.targetView = view;
    const RecombModelInput fromWindow(ibs, options, window, false);
    EXPECT_FALSE(fromWindow.reverse());
    EXPECT_EQ(fromWindow.view().allele1(0, 1), view.allele1(0, 1));
    EXPECT_EQ(fromWindow.view().nMarkers(), 3);
}

TEST(RecombModelInput, PruningDropsSegmentsStrictlyInsideAnOpenOne)
{
    struct Case {
        const char* name;
        QVector<IbsSegment> in;
        QVector<IbsSegment> out;
    };
    // Segments are written as partner haplotype, start, end. In the first case {5, 2, 8} starts 2
    // after and ends 2 before {3, 0, 10}, both at least the margin of 1, so it goes; when either
    // gap is 0 it stays.
    const QList<Case> cases = {
        {"inside", {{5, 2, 8}, {3, 0, 10}}, {{3, 0, 10}}},
        {"same start stays", {{5, 0, 8}, {3, 0, 10}}, {{3, 0, 10}, {5, 0, 8}}},
        {"same end stays", {{3, 0, 10}, {5, 2, 10}}, {{3, 0, 10}, {5, 2, 10}}},
        {"starting where an open one ends", {{3, 0, 10}, {5, 10, 12}, {6, 11, 11}}, {{3, 0, 10}, {5, 10, 12}}},
        {"equal stretches of other partners", {{7, 4, 9}, {2, 4, 9}}, {{2, 4, 9}, {7, 4, 9}}},
        {"closed segments contain nothing", {{1, 0, 3}, {2, 3, 9}, {4, 5, 6}}, {{1, 0, 3}, {2, 3, 9}}},
        {"empty", {}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pruned(c.in), c.out) << c.name;
}

TEST(RecombModelInput, PruningKeepsWhatNoEarlierOpenKeptSegmentContains)
{
    // The fixed seed makes a failing round repeatable.
    std::mt19937 rng(5);
    for (int margin : {0, 1, 3}) {
        for (int round = 0; round < 40; ++round) {
            QVector<IbsSegment> in;
            for (int i = 0, n = int(rng() % 60); i < n; ++i) {
                const int a = int(rng() % 40);
                in.append(IbsSegment(int(rng() % 9), a, a + int(rng() % 15)));
            }
            QVector<IbsSegment> sorted = in;
            // Longer segments come first among equal starts, so a possible container is met before
            // what it contains; the haplotype number settles the remaining ties.
            std::stable_sort(sorted.begin(), sorted.end(), [](const IbsSegment& a, const IbsSegment& b) {
                return a.start != b.start ? a.start < b.start : a.end != b.end ? a.end > b.end : a.hap < b.hap;
            });
            QVector<IbsSegment> expected;
            for (const IbsSegment& r : sorted) {
                bool contained = false;
                // The first condition requires o to be still open at r's start. With margin 0, a
                // segment 10 to 10 would otherwise count as contained in 0 to 10, although that
                // one has just ended. Only kept segments are compared, since expected holds no
                // others.
                for (const IbsSegment& o : expected)
                    contained = contained
                        || (o.end > r.start && r.start - o.start >= margin && o.end - r.end >= margin);
                if (!contained)
                    expected.append(r);
            }
            QVector<IbsSegment> got = in;
            pruneSegments(got, margin);
            EXPECT_EQ(got, expected) << "margin " << margin << " round " << round;
        }
    }
}

TEST(RecombModelInput, SampleSegmentsArePrunedSearchResults)
{
    const int n = 12;
    // Haplotypes 1, 3 and 5 keep allele 1 at every marker, so they already differ from haplotype 0
    // at marker 0.
    Matrix haps(n, std::vector<int>(6, 1));
    for (int m = 0; m < n; ++m) {
        haps[m][0] = m % 2;            // haplotype 0
        haps[m][2] = m % 2;            // identical to 0
        // At marker 6 the constant 0 still equals 6 % 2; marker 7 is the first mismatch.
        haps[m][4] = m < 6 ? m % 2 : 0;  // agrees with 0 on markers 0-6
    }
    const SampleSet samples = samplesOf(3);
    const SplicedGL view = targetView(samples, callsOf(haps));
    const SampleHapPairs pairs = pairsOf(view.markers(), samples, haps);
    const ImmutableDag dag = prefixTreeDag(view.markers(), haps);
    const IbsSets ibs(dag, pairs, 0.0001, 0.13);
    const IbsSets::SampleSegments s = ibs.sampleSegments(0);
    QVector<IbsSegment> expected;
    // The unpruned search result for haplotype 0, pruned below with the margin of 1 that the
    // comparison expects.
    ibs.steps().ibsSegments(0, expected);
    pruneSegments(expected, 1);
    EXPECT_EQ(s.hap1, expected);
    EXPECT_EQ(s.hap1, ibs.haplotypeSegments(0));
    ASSERT_FALSE(s.hap1.isEmpty());
    // Haplotype 2 matches over the whole window, and ends are inclusive, so its segment runs from
    // 0 to 11. It sorts ahead of shorter segments that also start at 0.
    EXPECT_EQ(s.hap1.first(), IbsSegment(2, 0, n - 1));
    // Sample 0 owns haplotypes 0 and 1, so its second list is that of haplotype 1.
    EXPECT_EQ(s.hap2, ibs.haplotypeSegments(1));
    EXPECT_EQ(s.nMarkers, n);
    EXPECT_EQ(s.nHaplotypes, 6);
}
