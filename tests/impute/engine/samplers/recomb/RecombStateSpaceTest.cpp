/*
 * Checks candidate edge enumeration from the bottom up against slow but obvious reference
 * computations. A random window supplies one haplotype matrix from which both the haplotype pairs
 * and the graph are built, so its haplotypes have paths through the graph. IbsSets is made from
 * those two, and a RecombSampleModel on top of it turns widened segments into two interval trees
 * and, for a chosen level, two sets of candidate edges. A level has to be set before its pairs are
 * drained, because draining uses up the enumeration state. The last tests expect the process to
 * end with an exact message when segments or haplotypes do not fit the markers or the graph.
 */
#include "tests/impute/engine/ibs/RecombFixtures.h"

#include "impute/engine/ibs/IbsIntervalTree.h"
#include "impute/engine/ibs/IbsSets.h"
#include "impute/engine/ibs/IndexSet.h"
#include "impute/engine/samplers/recomb/RecombSampleModel.h"

#include <gtest/gtest.h>

#include <QSet>

#include <algorithm>
#include <random>

using namespace recomb_test;

using EdgePair = QPair<int, int>;

// Reaches the model's candidate sets to drive its enumeration directly.
class RecombSampleModelTest : public ::testing::Test {
protected:
    // Replaces the candidates of the current level with hand-picked edges, so that enumeration can
    // be tested without finding segments that produce them.
    static void setCandidates(RecombSampleModel& model, const QList<int>& edges1, const QList<int>& edges2)
    {
        model.m_set1.clear();
        model.m_set2.clear();
        for (int e : edges1)
            model.m_set1.add(e);
        for (int e : edges2)
            model.m_set2.add(e);
        // The cursor and the pending swap go back to the start together with the sets, since one
        // model is reused for many rounds and the last enumeration left them at its end.
        model.m_i1 = model.m_i2 = 0;
        model.m_x = model.m_y = -1;
        model.m_swapPending = false;
    }

    // Drains the pairs in the order the model gives them. A second call without setting the level
    // or the candidates again would find nothing left.
    static QList<EdgePair> enumerate(RecombSampleModel& model)
    {
        QList<EdgePair> pairs;
        int x = 0, y = 0;
        while (model.hasNext()) {
            model.next(x, y);
            pairs.append(EdgePair(x, y));
        }
        return pairs;
    }
};

namespace {

// A window of nSamples samples with haplotypes drawn at random.
struct RandomWindow {
    // Indexed as [marker][haplotype]; sample s owns columns 2 * s and 2 * s + 1.
    Matrix haps;
    SampleSet samples;
    SplicedGL view;
    SampleHapPairs pairs;
    ImmutableDag dag;

    // The output of mt19937 is fixed by the C++ standard, so a seed gives the same window on every
    // platform.
    RandomWindow(int nMarkers, int nSamples, unsigned seed)
    {
        std::mt19937 rng(seed);
        haps.assign(nMarkers, std::vector<int>(2 * nSamples));
        // A few founders copied with rare changes give long shared stretches.
        std::vector<std::vector<int>> founders(3, std::vector<int>(nMarkers));
        for (auto& f : founders)
            for (int& a : f)
                a = int(rng() % 2);
        for (int h = 0; h < 2 * nSamples; ++h) {
            const auto& f = founders[rng() % 3];
            // About one allele in ten is flipped, so two copies of the same founder agree at a
            // marker with probability 0.9 * 0.9 + 0.1 * 0.1 = 0.82.
            for (int m = 0; m < nMarkers; ++m)
                haps[m][h] = (rng() % 10 == 0) ? 1 - f[m] : f[m];
        }
        // The order matters: the view needs the samples, and the pairs and the graph both take
        // their markers from the view.
        samples = samplesOf(nSamples);
        view = targetView(samples, callsOf(haps));
        pairs = pairsOf(view.markers(), samples, haps);
        dag = prefixTreeDag(view.markers(), haps);
    }
};

// Reference for a point query: scans all segments with both ends inclusive. A haplotype is listed
// once for each segment that holds m, and sorting makes the result independent of the input order.
// Segments 2..6 of haplotypes 4 and 5 give {4, 5} at m = 6 and nothing at m = 7.
std::vector<int> bruteForceQuery(const QVector<IbsSegment>& segments, int m)
{
    std::vector<int> haps;
    for (const IbsSegment& s : segments)
        if (s.start <= m && m <= s.end)
            haps.push_back(s.hap);
    std::sort(haps.begin(), haps.end());
    return haps;
}

}  // namespace

TEST(RecombStateSpace, IndexSetKeepsFirstInsertionOrderAndClearsItsMembers)
{
    IndexSet set;
    // The argument is the largest value to be stored, not a count: 9 itself is added below.
    set.resize(9);
    EXPECT_TRUE(set.add(7));
    EXPECT_TRUE(set.add(2));
    // A repeated value is refused and keeps its first position.
    EXPECT_FALSE(set.add(7));
    EXPECT_TRUE(set.add(9));
    ASSERT_EQ(set.size(), 3);
    EXPECT_EQ(set.at(0), 7);
    EXPECT_EQ(set.at(1), 2);
    EXPECT_EQ(set.at(2), 9);
    set.clear();
    EXPECT_EQ(set.size(), 0);
    EXPECT_FALSE(set.contains(7));
    // 2 was a member before the clear, so a successful add shows that its mark is gone, and that
    // the set needs no new resize.
    EXPECT_TRUE(set.add(2));
    EXPECT_EQ(set.at(0), 2);
}

// Adding a run of values at once must leave the set as adding them one at a
// time: runs around the block length, more distinct values than the blocks
// compare against, members from before and every width.
TEST(RecombStateSpace, IndexSetAddsARunAsItsValuesOneAtATime)
{
    std::mt19937 random(3);
    struct Case {
        int length;
        int distinct;
        int before;  // members added one at a time first
    };
    const Case cases[] = {{0, 1, 0},  {1, 1, 0},   {15, 2, 0},  {16, 1, 0},  {17, 3, 0},
                          {40, 8, 0}, {40, 9, 0},  {300, 3, 2}, {300, 30, 5}, {33, 2, 1}};
    for (const Case& c : cases) {
        std::vector<int> values;
        // With at most 30 distinct draws the products are 0, 7, ..., 203, so they stay distinct
        // and fit the narrowest type, uint8_t. They also stay below the earlier members, which run
        // from 250 down to 246 at the lowest.
        for (int i = 0; i < c.length; ++i)
            values.push_back(int(random() % unsigned(c.distinct)) * 7 % 251);
        // The tag only carries the element type. A failing ASSERT leaves just this lambda, so the
        // other widths are still checked.
        const auto check = [&](auto tag) {
            using T = decltype(tag);
            std::vector<T> run(values.begin(), values.end());
            IndexSet oneByOne;
            IndexSet atOnce;
            oneByOne.resize(300);
            atOnce.resize(300);
            for (int i = 0; i < c.before; ++i) {
                oneByOne.add(250 - i);
                atOnce.add(250 - i);
            }
            for (int v : values)
                oneByOne.add(v);
            atOnce.addAll(run.data(), int(run.size()));
            ASSERT_EQ(atOnce.size(), oneByOne.size()) << c.length << " " << c.distinct << " " << sizeof(T);
            for (int i = 0; i < oneByOne.size(); ++i)
                EXPECT_EQ(atOnce.at(i), oneByOne.at(i)) << c.length << " " << c.distinct << " " << sizeof(T);
            // Values added as a run must be known to clear() just like those added singly, or they
            // would linger as members.
            atOnce.clear();
            for (int v : values)
                EXPECT_FALSE(atOnce.contains(v));
        };
        check(uint8_t());
        check(uint16_t());
        check(uint32_t());
    }
}

TEST(RecombStateSpace, PointQueriesReturnExactlyTheContainingSegments)
{
    std::mt19937 rng(11);
    for (int n : {1, 2, 3, 7, 64, 101}) {
        QVector<IbsSegment> segments;
        for (int i = 0; i < 60; ++i) {
            const int a = int(rng() % n);
            // The end is drawn from a..n - 1. The divisor n - a is at least 1, and for n = 1 every
            // segment is 0..0, so 60 draws over 30 haplotypes already contain duplicates.
            const int b = a + int(rng() % (n - a));
            segments.append(IbsSegment(int(rng() % 30), a, b));
        }
        segments.append(segments.first());  // stored once
        IbsIntervalTree tree;
        tree.build(n, segments);
        // The tree keeps equal segments once, so its count is compared with the number of distinct
        // (haplotype, start, end) triples.
        QSet<QPair<int, QPair<int, int>>> distinct;
        for (const IbsSegment& s : segments)
            distinct.insert(qMakePair(s.hap, qMakePair(s.start, s.end)));
        EXPECT_EQ(tree.count(), distinct.size());
        EXPECT_EQ(tree.end(), n - 1);
        const QVector<IbsSegment> unique = segments.mid(0, segments.size() - 1);
        for (int m = 0; m < n; ++m) {
            QVector<int> hits;
            tree.query(m, hits);
            std::vector<int> got(hits.begin(), hits.end());
            std::sort(got.begin(), got.end());
            // Duplicated input segments stay duplicated in the brute force
            // only when they were distinct to begin with.
            QVector<IbsSegment> distinctList;
            for (const IbsSegment& s : unique)
                if (!distinctList.contains(s))
                    distinctList.append(s);
            EXPECT_EQ(got, bruteForceQuery(distinctList, m)) << "n " << n << " m " << m;
        }
        // Coverage: some stored segment spans a..b.
        for (int a = 0; a < n; a += 3) {
            // One segment has to span the whole range: 0..4 and 5..9 together do not cover 3..6.
            for (int b = a; b < n; b += 5) {
                bool expected = false;
                for (const IbsSegment& s : unique)
                    expected = expected || (s.start <= a && s.end >= b);
                EXPECT_EQ(tree.covers(a, b), expected) << a << ".." << b;
            }
        }
    }
}

TEST(RecombStateSpace, DuplicateSegmentIsStoredOnceAndQueriesStopAtTheCenter)
{
    IbsIntervalTree tree;
    tree.build(10, {{4, 2, 6}, {4, 2, 6}, {5, 2, 6}, {1, 0, 1}});
    EXPECT_EQ(tree.count(), 3);
    ASSERT_NE(tree.root(), nullptr);
    // The middle of markers 0..9 is 4.5, which rounds up to 5. Both distinct 2..6 segments hold
    // that marker, while 0..1 lies wholly to its left.
    EXPECT_EQ(tree.root()->center, 5);
    EXPECT_TRUE(tree.contains(IbsSegment(4, 2, 6)));
    // A stored segment matches only when the haplotype and both ends agree; lying inside a stored
    // segment is not enough.
    EXPECT_FALSE(tree.contains(IbsSegment(4, 2, 5)));
    QVector<int> hits;
    tree.query(5, hits);
    std::sort(hits.begin(), hits.end());
    EXPECT_EQ(hits, QVector<int>({4, 5}));
    hits.clear();
    tree.query(1, hits);
    EXPECT_EQ(hits, QVector<int>({1}));
}

TEST_F(RecombSampleModelTest, EnumeratesEveryOrderedPairOnce)
{
    RandomWindow w(6, 4, 3);
    const IbsSets ibs(w.dag, w.pairs, 0.07, 0.13);
    RecombSampleModel model(ibs, 0);
    model.setLevel(0);
    setCandidates(model, {5, 7}, {7});
    // Each pair is followed by its swap: (5, 7), then (7, 5). The swap of (7, 7) is the same pair
    // and is not repeated.
    EXPECT_EQ(enumerate(model), QList<EdgePair>({{5, 7}, {7, 5}, {7, 7}}));

    std::mt19937 rng(5);
    for (int round = 0; round < 50; ++round) {
        QList<int> a, b;
        for (int k = 0, n = 1 + int(rng() % 5); k < n; ++k) {
            const int e = int(rng() % 7);
            if (!a.contains(e))
                a.append(e);
        }
        for (int k = 0, n = 1 + int(rng() % 5); k < n; ++k) {
            const int e = int(rng() % 7);
            if (!b.contains(e))
                b.append(e);
        }
        setCandidates(model, a, b);
        const QList<EdgePair> pairs = enumerate(model);
        // When both edges occur in both sets, the pair and its swap arise from two combinations,
        // and the set folds them into one expectation each.
        QSet<EdgePair> expected;
        for (int x : a)
            for (int y : b) {
                expected.insert({x, y});
                expected.insert({y, x});
            }
        // The sizes are compared on the list, because turning it into a set would hide a pair that
        // was given twice.
        EXPECT_EQ(pairs.size(), expected.size());
        EXPECT_EQ(QSet<EdgePair>(pairs.begin(), pairs.end()), expected);
    }
}

TEST_F(RecombSampleModelTest, OwnEdgesAreAlwaysCandidates)
{
    RandomWindow w(40, 8, 9);
    // A step longer than the window: no segments, only the own edges.
    const IbsSets lonely(w.dag, w.pairs, 1e9, 0.13);
    const IbsSets shared(w.dag, w.pairs, 0.0001, 0.13);
    for (int s = 0; s < 8; ++s) {
        RecombSampleModel alone(lonely, s);
        RecombSampleModel model(shared, s);
        for (int m = 0; m < 40; ++m) {
            // Path edges depend on the graph and the haplotypes, which both IbsSets share, so
            // these values serve for both models.
            const int own1 = lonely.pathEdge(m, 2 * s);
            const int own2 = lonely.pathEdge(m, 2 * s + 1);
            alone.setLevel(m);
            QList<EdgePair> expected = {{own1, own2}};
            // With equal own edges the pair is its own swap and comes once.
            if (own1 != own2)
                expected.append({own2, own1});
            EXPECT_EQ(enumerate(alone), expected);
            model.setLevel(m);
            EXPECT_TRUE(model.set1().contains(own1));
            EXPECT_TRUE(model.set2().contains(own2));
            EXPECT_TRUE(enumerate(model).contains({own1, own2}));
        }
    }
}

TEST_F(RecombSampleModelTest, LoggedCandidatesComeBackInTheirOrderForLevelsSetAgain)
{
    RandomWindow w(40, 8, 13);
    const IbsSets ibs(w.dag, w.pairs, 0.0001, 0.13);
    RecombSampleModel fresh(ibs);
    RecombSampleModel logged(ibs);
    logged.keepCandidates(true);
    // Copies the members in their stored order, so the comparison below also fails when only the
    // order differs.
    const auto members = [](const IndexSet& set) {
        return std::vector<int>(set.members(), set.members() + set.size());
    };
    // Coming back to sample 2 after 5 shows that candidates logged for one sample are not replayed
    // for another.
    for (int s : {2, 5, 2}) {
        fresh.setSample(s);
        logged.setSample(s);
        // In order once, as a forward pass logs them; then out of order, as
        // levels are recomputed from checkpoints, also after a skipped one.
        std::vector<int> order;
        for (int m = 0; m < 30; ++m)
            order.push_back(m);
        // Levels 29, 7, 0 and 12 were set before. 35 jumps over 30..34, so 33 and 31 lie below the
        // highest level reached and yet have no logged candidates.
        for (int m : {29, 7, 0, 35, 12, 33, 31})
            order.push_back(m);
        for (int m : order) {
            fresh.setLevel(m);
            logged.setLevel(m);
            EXPECT_EQ(members(logged.set1()), members(fresh.set1())) << s << " " << m;
            EXPECT_EQ(members(logged.set2()), members(fresh.set2())) << s << " " << m;
            EXPECT_EQ(enumerate(logged), enumerate(fresh)) << s << " " << m;
        }
    }
}

TEST_F(RecombSampleModelTest, CandidatesAreTheEdgesOfHaplotypesWhoseWidenedIntervalsHoldTheLevel)
{
    RandomWindow w(30, 6, 21);
    const IbsSets ibs(w.dag, w.pairs, 0.05, 0.13);
    int shared = 0;
    for (int s = 0; s < 6; ++s) {
        RecombSampleModel model(ibs, s);
        const IbsSets::SampleSegments seg = ibs.sampleSegments(s);
        // The result includes the sample's own haplotype over the whole window, so the expected
        // set is never empty.
        const QVector<IbsSegment> widened = model.ibsIntervals(2 * s, seg.hap1);
        for (int m = 0; m < 30; ++m) {
            model.setLevel(m);
            QSet<int> expected;
            // Several haplotypes can pass through the same edge, so the expectation is a set of
            // edges, not of haplotypes.
            for (int h : bruteForceQuery(widened, m))
                expected.insert(ibs.pathEdge(m, h));
            QSet<int> got;
            for (int i = 0; i < model.set1().size(); ++i)
                got.insert(model.set1().at(i));
            EXPECT_EQ(got, expected) << s << " " << m;
            EXPECT_EQ(model.set1().size(), got.size());
            shared += got.size() > 1;
            // The candidates come in order of their first hit in the tree,
            // which fixes the order of the forward entries and so the draws.
            QVector<int> hits;
            model.tree1().query(m, hits);
            QList<int> firstHitOrder;
            for (int h : hits)
                if (!firstHitOrder.contains(ibs.pathEdge(m, h)))
                    firstHitOrder.append(ibs.pathEdge(m, h));
            QList<int> order;
            for (int i = 0; i < model.set1().size(); ++i)
                order.append(model.set1().at(i));
            EXPECT_EQ(order, firstHitOrder) << s << " " << m;
        }
    }
    // Without a level that has more than one candidate the comparisons above would hold trivially.
    EXPECT_GT(shared, 0);
}

TEST_F(RecombSampleModelTest, SegmentsWidenByTheMarginUnlessAlreadySpanned)
{
    RandomWindow w(10, 3, 1);
    const IbsSets ibs(w.dag, w.pairs, 0.07, 0.25);
    RecombSampleModel model(ibs, 0);
    const QList<double>& p = ibs.scaledPositions();
    const int n = 10;
    for (int a = 0; a < n; ++a) {
        // Finds the first marker within 0.25 of marker a, the limit included. The scan stops at a
        // at the latest, and near the left end of the window it stays at 0.
        int start = 0;
        while (p.at(start) < p.at(a) - 0.25)
            ++start;
        EXPECT_EQ(model.extendedStart(a), start);
        int end = n - 1;
        while (p.at(end) > p.at(a) + 0.25)
            --end;
        EXPECT_EQ(model.extendedEnd(a), end);
    }
    // A lone segment widens on both sides; one whose widened start (or end)
    // is spanned together with its other end by another segment keeps it.
    const int a1 = 4, b1 = 5;
    const int wa = model.extendedStart(a1), wb = model.extendedEnd(b1);
    // The cases below need a margin that really moves both ends; otherwise a kept end could not be
    // told from a widened one.
    ASSERT_LT(wa, a1);
    ASSERT_GT(wb, b1);
    QVector<IbsSegment> alone = {{3, a1, b1}};
    // The haplotype passed in comes first with the full range 0..9. That range does not count as
    // spanning, or no other segment would ever widen.
    EXPECT_EQ(model.ibsIntervals(0, alone), QVector<IbsSegment>({{0, 0, n - 1}, {3, wa, wb}}));
    // Haplotype 2 holds 0..5 and so spans every range from wa to 5, which keeps the start of
    // haplotype 3 at 4. Index 2 is the second input segment, after the full-range entry.
    QVector<IbsSegment> spannedStart = {{2, 0, b1}, {3, a1, b1}};
    const QVector<IbsSegment> r = model.ibsIntervals(0, spannedStart);
    ASSERT_EQ(r.size(), 3);
    EXPECT_EQ(r.at(2).start, a1);
    // Haplotype 2 holds 4..9, which spans 4 to wb, so the end of haplotype 3 stays at 5. No
    // segment reaches from wa to 5, so its start still widens.
    QVector<IbsSegment> spannedEnd = {{3, a1, b1}, {2, a1, n - 1}};
    const QVector<IbsSegment> e = model.ibsIntervals(0, spannedEnd);
    EXPECT_EQ(e.at(1).end, b1);
    EXPECT_EQ(e.at(1).start, wa);
}

TEST_F(RecombSampleModelTest, WideningFollowsTheSpanRuleForSegmentsInAnyOrder)
{
    const int n = 40;
    RandomWindow w(n, 3, 4);
    // The positions are copied because the IbsSets they come from is a temporary that is gone
    // after this statement.
    const QList<double> p = IbsSets(w.dag, w.pairs, 0.07, 0.0).scaledPositions();
    // A margin of a few markers: widening happens, and is often spanned.
    const IbsSets ibs(w.dag, w.pairs, 0.07, 3.5 * (p.at(n - 1) - p.at(0)) / (n - 1));
    RecombSampleModel model(ibs, 0);
    int widened = 0;
    int kept = 0;
    std::mt19937 rng(8);
    for (int round = 0; round < 100; ++round) {
        QVector<IbsSegment> segments;
        for (int i = 0, count = 1 + int(rng() % 12); i < count; ++i) {
            const int a = int(rng() % n);
            segments.append(IbsSegment(1 + int(rng() % 5), a, qMin(n - 1, a + int(rng() % 8))));
        }
        // Looks at the segments as given, not as widened, so the outcome does not depend on their
        // order. A segment can span its own widened range only when the end did not move, and then
        // both choices are equal.
        const auto spanned = [&](int a, int b) {
            for (const IbsSegment& s : segments)
                if (s.start <= a && s.end >= b)
                    return true;
            return false;
        };
        QVector<IbsSegment> expected = {{0, 0, n - 1}};
        for (const IbsSegment& s : segments) {
            const int a = model.extendedStart(s.start);
            const int b = model.extendedEnd(s.end);
            expected.append(IbsSegment(s.hap, spanned(a, s.end) ? s.start : a, spanned(s.start, b) ? s.end : b));
            // Counts starts that moved and, below, starts that would have moved but were held by a
            // spanning segment.
            widened += expected.last().start < s.start;
            kept += a < s.start && expected.last().start == s.start;
        }
        EXPECT_EQ(model.ibsIntervals(0, segments), expected) << "round " << round;
    }
    // Makes sure the random rounds exercised both outcomes often enough to mean something.
    EXPECT_GT(widened, 20);
    EXPECT_GT(kept, 10);
}

TEST_F(RecombSampleModelTest, WindowWithoutLevelsBuildsNoTrees)
{
    const SampleSet samples = samplesOf(2);
    const SplicedGL view = targetView(samples, {});
    const SampleHapPairs pairs = pairsOf(view.markers(), samples, Matrix());
    const ImmutableDag dag;
    const IbsSets ibs(dag, pairs, 0.07, 0.13);
    // Construction has to cope with no levels at all, when even the sample's own full-range
    // interval has no marker to cover.
    RecombSampleModel model(ibs, 1);
    EXPECT_EQ(model.nMarkers(), 0);
    EXPECT_EQ(model.tree1().count(), 0);
}

TEST(RecombStateSpaceDeathTest, SegmentOutsideTheMarkersEndsWithAnError)
{
    // A segment past the last marker would never settle in a node.
    IbsIntervalTree tree;
    // The statement runs in a child process, so its exit does not end the test run, and the text
    // is matched against what it wrote to standard error.
    EXPECT_EXIT(tree.build(10, {{1, 4, 12}}), ::testing::ExitedWithCode(1),
                "ERROR\tidentity-by-state segment 4-12 lies outside the markers 0-9");
}

TEST(RecombStateSpaceDeathTest, HaplotypeWithoutPathThroughTheGraphEndsWithAnError)
{
    const MarkerList markers = markersOf(3);
    const SampleSet samples = samplesOf(1);
    const ImmutableDag dag = prefixTreeDag(markers, {{0, 0}, {0, 0}, {0, 0}});
    // Rows are markers and columns haplotypes. The graph knows only all-zero haplotypes, so
    // haplotype 1 loses its path at marker 1, where it carries allele 1.
    const SampleHapPairs other = pairsOf(markers, samples, {{0, 0}, {0, 1}, {0, 0}});
    EXPECT_EXIT(IbsSets(dag, other, 0.07, 0.13), ::testing::ExitedWithCode(1),
                "ERROR\thaplotype 1 has no path through the graph at marker 1");
}

TEST(RecombStateSpaceDeathTest, FirstHaplotypeWithoutPathIsReportedWhateverTheThreads)
{
    // Haplotypes 30 and 61 leave the graph, 61 at an earlier marker; the
    // paths are traced in ranges of haplotypes on several threads.
    const int H = 64;
    const MarkerList markers = markersOf(4);
    const SampleSet samples = samplesOf(H / 2);
    const Matrix zeros(4, std::vector<int>(H, 0));
    Matrix haps = zeros;
    haps[3][30] = 1;
    haps[1][61] = 1;
    const ImmutableDag dag = prefixTreeDag(markers, zeros);
    const SampleHapPairs other = pairsOf(markers, samples, haps);
    // The lowest haplotype index decides, not the earliest marker or the thread that finishes
    // first, so the message is the same on each run.
    EXPECT_EXIT(IbsSets(dag, other, 0.07, 0.13, 4), ::testing::ExitedWithCode(1),
                "ERROR\thaplotype 30 has no path through the graph at marker 3");
}
