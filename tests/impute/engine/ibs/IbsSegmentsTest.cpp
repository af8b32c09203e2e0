/*
 * Checks how stretches shared between haplotypes are found, from the small helpers up to complete
 * sets. Markers are cut into steps, haplotypes equal over a step form a group, and matches are
 * extended marker by marker and reported as segments if long enough. A set built on a graph adds
 * the path of edges of each haplotype and works in scaled positions. Small cases have their
 * results written out; larger ones are compared with plain loops, a standard sort or a run with
 * another thread count. Matrix rows are markers and columns are haplotypes, two to a sample.
 */
#include "RecombFixtures.h"

#include "impute/engine/ibs/HaplotypeComparer.h"
#include "impute/engine/ibs/IbsPartition.h"
#include "impute/engine/ibs/IbsSets.h"
#include "impute/engine/ibs/IbsSteps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

using namespace recomb_test;

namespace {

QList<double> positionsOf(std::initializer_list<double> values)
{
    return QList<double>(values);
}

QList<double> evenPositions(int n, double spacing)
{
    QList<double> p;
    for (int m = 0; m < n; ++m)
        p.append(m * spacing);
    return p;
}

// Haplotype rows from columns: column h is haplotype h over all markers.
Matrix fromColumns(const std::vector<std::vector<int>>& columns)
{
    // The first column sets the number of markers, so at least one column is needed and all must
    // be equally long.
    Matrix rows(columns.front().size(), std::vector<int>(columns.size()));
    for (size_t h = 0; h < columns.size(); ++h)
        for (size_t m = 0; m < columns[h].size(); ++m)
            rows[m][h] = columns[h][m];
    return rows;
}

IbsSteps stepsOf(const Matrix& haps, const QList<double>& positions, double step)
{
    // The haplotype count is read from row 0, so there must be a marker, and it has to be even as
    // two haplotypes make a sample.
    const int H = int(haps.front().size());
    return IbsSteps(pairsOf(markersOf(int(haps.size())), samplesOf(H / 2), haps), positions, step);
}

QVector<IbsSegment> segmentsOf(const IbsSteps& steps, int h, bool all = false)
{
    QVector<IbsSegment> out;
    if (all)
        steps.allIbsSegments(h, out);
    else
        steps.ibsSegments(h, out);
    // Sorting fixes one order, so the tests do not depend on the order in which segments are
    // found.
    std::sort(out.begin(), out.end(), IbsSegment::lessByStart);
    return out;
}

}  // namespace

TEST(IbsSegments, LowerBoundPositionBisects)
{
    const QList<double> p = positionsOf({0.0, 0.1, 0.1, 0.3, 0.7});
    EXPECT_EQ(lowerBoundPosition(p, 0, -1.0), 0);
    // The result is the first index, at or after the given start, whose position is not below the
    // value. Of the two 0.1 entries, a search from 0 finds index 1 and a search from 2 finds index
    // 2. From 3 on, all positions are larger and the start itself is returned.
    EXPECT_EQ(lowerBoundPosition(p, 0, 0.1), 1);
    EXPECT_EQ(lowerBoundPosition(p, 2, 0.1), 2);
    EXPECT_EQ(lowerBoundPosition(p, 3, 0.1), 3);
    EXPECT_EQ(lowerBoundPosition(p, 0, 0.2), 3);
    EXPECT_EQ(lowerBoundPosition(p, 0, 0.7), 4);
    EXPECT_EQ(lowerBoundPosition(p, 0, 0.71), 5);
    EXPECT_EQ(lowerBoundPosition(QList<double>(), 0, 0.0), 0);
}

TEST(IbsSegments, PartitionMarksAndResetsOnlyMarked)
{
    IbsPartition p(5);
    EXPECT_EQ(p.mark(3, 7), IbsPartition::Unmarked);
    EXPECT_EQ(p.mark(1, 0), IbsPartition::Unmarked);
    // A second mark returns the value held until then, 7, but does not list haplotype 3 again: the
    // list has one entry per haplotype, in the order of first marks.
    EXPECT_EQ(p.mark(3, 9), 7);
    ASSERT_EQ(p.count(), 2);
    EXPECT_EQ(p.markedAt(0), 3);
    EXPECT_EQ(p.markedAt(1), 1);
    p.reset();
    EXPECT_EQ(p.count(), 0);
    for (int h = 0; h < 5; ++h)
        EXPECT_EQ(p.value(h), IbsPartition::Unmarked);
}

TEST(IbsSegments, StepsEndHalfAStepOnAndGroupEqualHaplotypes)
{
    // Step 0.4: a new step wherever the position is 0.2 beyond the step's start.
    const QList<double> p = positionsOf({0.0, 0.1, 0.2, 0.25, 0.5, 0.55, 0.6});
    const Matrix haps = fromColumns({{0, 0, 1, 1, 0, 0, 0}, {0, 0, 1, 0, 0, 0, 1}, {1, 0, 1, 1, 0, 0, 0},
                                     {0, 0, 1, 1, 1, 0, 0}});
    const IbsSteps steps = stepsOf(haps, p, 0.4);
    // Marker 2 lies 0.2 beyond marker 0, and marker 4 lies 0.3 beyond marker 2. Marker 6 is just
    // 0.1 beyond marker 4, so no further step begins.
    EXPECT_EQ(steps.stepStarts(), QList<int>({0, 2, 4}));
    // Step 0 is markers 0-1: haplotypes 0, 1 and 3 agree, 2 differs.
    EXPECT_EQ(steps.group(0, 0), QList<int>({0, 1, 3}));
    EXPECT_EQ(steps.group(0, 3), QList<int>({0, 1, 3}));
    EXPECT_EQ(steps.group(0, 2), QList<int>({2}));
    // Step 1 is markers 2-3: haplotype 1 differs at marker 3.
    EXPECT_EQ(steps.group(1, 0), QList<int>({0, 2, 3}));
    EXPECT_EQ(steps.group(1, 1), QList<int>({1}));
    // The last step runs to the last marker (4-6).
    EXPECT_EQ(steps.group(2, 1), QList<int>({1}));
    EXPECT_EQ(steps.group(2, 2), QList<int>({0, 2}));
    EXPECT_EQ(steps.group(2, 3), QList<int>({3}));
    // Pair operations: agreement runs backwards and forwards from a marker.
    EXPECT_EQ(steps.matchStart(0, 2, 3), 1);
    // Nothing lies before marker 0, so the start is 0 even though haplotypes 0 and 2 differ at
    // that marker.
    EXPECT_EQ(steps.matchStart(0, 2, 0), 0);
    EXPECT_EQ(steps.matchEnd(0, 1, 0), 2);
    // Haplotypes 0 and 1 differ at marker 3 itself, so the end is 2, one below the marker asked
    // about: an empty run.
    EXPECT_EQ(steps.matchEnd(0, 1, 3), 2);
    EXPECT_EQ(steps.matchEnd(0, 3, 5), 6);
}

TEST(IbsSegments, IdenticalHaplotypeSpansTheWindowShortMatchesAreNotReported)
{
    const int n = 12;
    // 0 and 1 identical; 2 agrees with 0 on markers 0-3 only; 3 agrees with 0
    // nowhere for long.
    const Matrix haps = fromColumns({{0, 1, 0, 1, 1, 0, 1, 0, 0, 1, 1, 0},
                                     {0, 1, 0, 1, 1, 0, 1, 0, 0, 1, 1, 0},
                                     {0, 1, 0, 1, 0, 1, 0, 1, 1, 0, 0, 1},
                                     {1, 0, 1, 0, 0, 1, 0, 1, 1, 0, 0, 1}});
    // Step 0.3 over spacing 0.1: markers 0-3 span 0.3 and are reported,
    // a three-marker stretch (0.2) would not be.
    const IbsSteps steps = stepsOf(haps, evenPositions(n, 0.1), 0.3);
    const QVector<IbsSegment> of0 = segmentsOf(steps, 0);
    // Equal starts are ordered by end, so the four-marker match comes first. It lies inside the
    // match with haplotype 1 but begins at the same marker, and is reported without asking for
    // all.
    ASSERT_EQ(of0.size(), 2);
    EXPECT_EQ(of0.at(0), IbsSegment(2, 0, 3));
    EXPECT_EQ(of0.at(1), IbsSegment(1, 0, 11));
    for (int h = 0; h < 4; ++h) {
        for (const IbsSegment& s : segmentsOf(steps, h, true)) {
            EXPECT_NE(s.hap, h);
            EXPECT_GE((s.end - s.start) * 0.1 + 1e-9, 0.3);
        }
    }
    // A shorter stretch: with step 0.4 the four-marker match is too short.
    const QVector<IbsSegment> longer = segmentsOf(stepsOf(haps, evenPositions(n, 0.1), 0.4), 0);
    ASSERT_EQ(longer.size(), 1);
    EXPECT_EQ(longer.at(0), IbsSegment(1, 0, 11));
}

TEST(IbsSegments, MatchesAreExtendedMarkerByMarkerBeyondTheirSteps)
{
    // Step 0.2 with spacing 0.1: every step is one marker; haplotype 1 agrees
    // with 0 on markers 1-6.
    const Matrix haps = fromColumns({{0, 0, 0, 0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0, 0, 1, 1},
                                     {1, 1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 1, 1}});
    // Haplotypes 2 and 3 differ from 0 at every marker, which leaves haplotype 1 as the one
    // partner. Markers 1-6 span 0.5, more than the step of 0.2.
    const IbsSteps steps = stepsOf(haps, evenPositions(9, 0.1), 0.2);
    const QVector<IbsSegment> of0 = segmentsOf(steps, 0);
    ASSERT_EQ(of0.size(), 1);
    EXPECT_EQ(of0.at(0), IbsSegment(1, 1, 6));
}

TEST(IbsSegments, NestedMatchIsDroppedUnlessAllAreAsked)
{
    // One marker per step (spacing 0.1, step 0.2). y = 1 matches h = 0 in
    // steps 1 to 9, x = 2 in steps 2 to 5, and z = 3 in steps 3 to 10.
    const int n = 12;
    std::vector<int> h(n, 0), y(n, 1), x(n, 1), z(n, 1), other(n, 1);
    for (int m = 1; m <= 9; ++m)
        y[m] = 0;
    for (int m = 2; m <= 5; ++m)
        x[m] = 0;
    // The column order sets the haplotype numbers: h is 0, y 1, x 2 and other 3, which differs
    // from h everywhere.
    const Matrix haps = fromColumns({h, y, x, other});
    const IbsSteps steps = stepsOf(haps, evenPositions(n, 0.1), 0.2);
    // x begins after y and ends before it, so markers 2-5 are covered by 1-9 and x appears only in
    // the full list.
    EXPECT_EQ(segmentsOf(steps, 0), QVector<IbsSegment>({IbsSegment(1, 1, 9)}));
    EXPECT_EQ(segmentsOf(steps, 0, true), QVector<IbsSegment>({IbsSegment(1, 1, 9), IbsSegment(2, 2, 5)}));

    // Had y begun in step 3, x (which began before it) would stay.
    std::vector<int> late(n, 1);
    for (int m = 3; m <= 9; ++m)
        late[m] = 0;
    const IbsSteps second = stepsOf(fromColumns({h, late, x, other}), evenPositions(n, 0.1), 0.2);
    EXPECT_EQ(segmentsOf(second, 0), QVector<IbsSegment>({IbsSegment(2, 2, 5), IbsSegment(1, 3, 9)}));
}

TEST(IbsSegments, FlatPositionsGiveOneStepAndNoSegments)
{
    const Matrix haps = fromColumns({{0, 1, 0, 1}, {0, 1, 0, 1}, {1, 1, 0, 0}, {0, 1, 0, 1}});
    // No marker lies half a step beyond the first, so one step holds them all. Haplotypes 0, 1 and
    // 3 are identical, yet their match spans a distance of 0, less than the 0.07 required.
    const IbsSteps steps = stepsOf(haps, QList<double>({0.5, 0.5, 0.5, 0.5}), 0.07);
    EXPECT_EQ(steps.stepStarts(), QList<int>({0}));
    for (int h = 0; h < 4; ++h) {
        EXPECT_TRUE(segmentsOf(steps, h).isEmpty());
        EXPECT_TRUE(segmentsOf(steps, h, true).isEmpty());
    }
}

TEST(IbsSegments, WindowWithoutMarkersHasNoStepsAndNoSegments)
{
    const SampleSet samples = samplesOf(2);
    // Built directly, because stepsOf reads the haplotype count from the first row and here there
    // is no row.
    const IbsSteps steps(pairsOf(markersOf(0), samples, Matrix()), QList<double>(), 0.07);
    EXPECT_EQ(steps.nSteps(), 0);
    EXPECT_TRUE(segmentsOf(steps, 1).isEmpty());
}

TEST(IbsSegments, SetsFollowEveryHaplotypeThroughTheGraph)
{
    const Matrix haps = {{0, 0, 1, 1}, {0, 1, 1, 1}, {1, 1, 0, 1}};
    const SampleSet samples = samplesOf(2);
    const MarkerList markers = markersOf(3);
    const SampleHapPairs pairs = pairsOf(markers, samples, haps);
    const ImmutableDag dag = prefixTreeDag(markers, haps);
    const IbsSets sets(dag, pairs, 0.07, 0.13);
    ASSERT_EQ(sets.paths().nLevels(), 3);
    for (int h = 0; h < 4; ++h) {
        // The walk starts at the root, and each edge has to leave the node where the previous one
        // ended and carry the haplotype's allele. Comparing alleles alone would miss a jump to
        // another branch.
        int node = 0;
        for (int m = 0; m < 3; ++m) {
            const int e = sets.pathEdge(m, h);
            EXPECT_EQ(dag.parentNode(m, e), node);
            EXPECT_EQ(dag.symbol(m, e), haps[m][h]);
            node = dag.childNode(m, e);
        }
    }
    const QList<double> raw = dag.levelPositions();
    ASSERT_EQ(sets.scaledPositions().size(), raw.size());
    for (int m = 0; m < raw.size(); ++m)
        EXPECT_DOUBLE_EQ(sets.scaledPositions().at(m), raw.at(m) * 0.2);
    EXPECT_EQ(sets.margin(), 0.13);
    const IbsSets::SampleSegments s = sets.sampleSegments(1);
    EXPECT_EQ(s.nMarkers, 3);
    EXPECT_EQ(s.nHaplotypes, 4);
}

TEST(IbsSegments, GroupsAreEveryEqualHaplotypeAtEveryHaplotypeCount)
{
    // Group members are stored in as few bytes as the haplotype count
    // allows; around the change of width every group must still be every
    // haplotype equal over the step, in increasing order.
    for (int H : {254, 256, 300}) {
        // With 256 haplotypes the highest index, 255, still fits in one byte; with 300 it needs
        // two.
        const int nMarkers = 12;
        Matrix haps(nMarkers, std::vector<int>(size_t(H)));
        unsigned state = unsigned(H);
        // Unsigned overflow is well defined, and the shift drops the low bits, which repeat
        // soonest in a generator of this kind.
        auto next = [&state]() { return (state = state * 1103515245u + 12345u) >> 16; };
        // About three in four alleles follow bit m % 5 of the haplotype number, so many haplotypes
        // agree over a step; the others are noise that splits the groups.
        for (int m = 0; m < nMarkers; ++m)
            for (int h = 0; h < H; ++h)
                haps[size_t(m)][size_t(h)] = next() % 4 == 0 ? int(next() % 2) : (h >> (m % 5)) & 1;
        const IbsSteps steps = stepsOf(haps, evenPositions(nMarkers, 0.1), 0.6);
        ASSERT_GT(steps.nSteps(), 2) << H;
        for (int i = 0; i < steps.nSteps(); ++i) {
            const int a = steps.stepStarts().at(i);
            const int b = i + 1 < steps.nSteps() ? steps.stepStarts().at(i + 1) : nMarkers;
            for (int h = 0; h < H; ++h) {
                QList<int> expected;
                for (int g = 0; g < H; ++g) {
                    bool equal = true;
                    for (int m = a; m < b && equal; ++m)
                        equal = haps[size_t(m)][size_t(g)] == haps[size_t(m)][size_t(h)];
                    if (equal)
                        expected.append(g);
                }
                ASSERT_EQ(steps.group(i, h), expected) << H << " " << i << " " << h;
            }
        }
    }
}

TEST(IbsSegments, ThreadCountChangesNeitherPathsNorGroupsNorSegments)
{
    // 120 haplotypes over 90 markers: runs of shared blocks with noise, so
    // that steps hold groups of many sizes.
    const int H = 120;
    const int nMarkers = 90;
    Matrix haps(nMarkers, std::vector<int>(H));
    unsigned state = 7;
    auto next = [&state]() { return (state = state * 1103515245u + 12345u) >> 16; };
    for (int m = 0; m < nMarkers; ++m)
        for (int h = 0; h < H; ++h)
            haps[m][h] = next() % 9 == 0 ? int(next() % 3) : (h / (1 + m / 10) + m) % 3;
    const SampleSet samples = samplesOf(H / 2);
    const MarkerList markers = markersOf(nMarkers, 3);
    const SampleHapPairs pairs = pairsOf(markers, samples, haps);
    const ImmutableDag dag = prefixTreeDag(markers, haps);
    // Steps of a tenth of the window.
    const QList<double> raw = dag.levelPositions();
    // The set scales the graph's positions by 0.2, so the step must be scaled as well. A new step
    // begins half a step on, so a tenth of the window can give about twenty steps; more than 8 are
    // asked for below.
    const double step = (raw.last() - raw.first()) * 0.2 / 10;
    const IbsSets one(dag, pairs, step, 0.13, 1);
    const IbsSets four(dag, pairs, step, 0.13, 4);
    for (int m = 0; m < nMarkers; ++m)
        for (int h = 0; h < H; ++h)
            ASSERT_EQ(four.pathEdge(m, h), one.pathEdge(m, h)) << m << " " << h;
    ASSERT_EQ(four.steps().nSteps(), one.steps().nSteps());
    ASSERT_GT(one.steps().nSteps(), 8);
    for (int i = 0; i < one.steps().nSteps(); ++i)
        for (int h = 0; h < H; ++h)
            ASSERT_EQ(four.steps().group(i, h), one.steps().group(i, h)) << i << " " << h;
    // The lists are compared without sorting, so the order of the segments must not depend on the
    // threads either. Every seventh haplotype is compared.
    for (int h = 0; h < H; h += 7)
        EXPECT_EQ(four.haplotypeSegments(h), one.haplotypeSegments(h));
}

TEST(IbsSegments, ComparerFindsTheSameDifferencesAsAlleleReads)
{
    // Random haplotypes, forward and reversed, over all-biallelic markers
    // (one bit per marker) and over markers of 2 to 4 alleles (fields of 1
    // and 2 bits, so some cross word ends), long enough for several words.
    std::srand(7);
    const int n = 150;
    const int H = 6;
    for (bool mixed : {false, true}) {
        QList<Marker> list;
        for (int m = 0; m < n; ++m) {
            Marker marker;
            marker.setPosition(0, 1000 + 10 * m, QByteArray());
            // Counts of 2, 3 and 4 take 1, 2 and 2 bits, five for three markers: 250 bits in all,
            // against 150 when every marker has two alleles.
            const int nAlleles = mixed ? 2 + m % 3 : 2;
            for (int a = 0; a < nAlleles; ++a)
                marker.addAllele(QByteArray(1, "ACGT"[a]));
            list.append(marker);
        }
        const MarkerList markers(list);
        Matrix haps(n, std::vector<int>(H));
        for (int m = 0; m < n; ++m) {
            const int nAlleles = markers.marker(m).nAlleles();
            for (int h = 0; h < H; ++h)
                // Mostly shared alleles, so that agreements run long.
                haps[m][h] = std::rand() % 20 == 0 ? std::rand() % nAlleles : m % nAlleles;
        }
        const SampleSet samples = samplesOf(H / 2);
        for (bool reverse : {false, true}) {
            // The expected values are read through this same object, so marker numbers follow the
            // chosen direction on both sides of the comparison.
            const SampleHapPairs pairs(samples, pairsOf(markers, samples, haps).pairs(), reverse);
            const HaplotypeComparer comparer(pairs);
            for (int a = 0; a < H; ++a) {
                for (int b = 0; b < H; ++b) {
                    // firstDifference includes marker k and gives n if nothing differs from there
                    // on; lastDifference looks strictly before k and gives -1 if nothing differs.
                    // k = n and k = 0 are thus the empty ranges of the two, and a haplotype
                    // compared with itself gives n and -1 for every k.
                    for (int k = 0; k <= n; ++k) {
                        int first = k;
                        while (first < n && pairs.allele(first, a) == pairs.allele(first, b))
                            ++first;
                        int last = k - 1;
                        while (last >= 0 && pairs.allele(last, a) == pairs.allele(last, b))
                            --last;
                        ASSERT_EQ(comparer.firstDifference(a, b, k), first)
                            << "mixed " << mixed << " reverse " << reverse << " " << a << "/" << b << " from " << k;
                        ASSERT_EQ(comparer.lastDifference(a, b, k), last)
                            << "mixed " << mixed << " reverse " << reverse << " " << a << "/" << b << " before " << k;
                    }
                }
            }
        }
    }
}

// Packed keys must give each order's comparator result, and segments too
// large to pack must still be sorted by the comparator.
TEST(IbsSegments, SorterMatchesEachOrdersComparator)
{
    // It captures nothing and so converts to the plain function pointer held in Case. Two segments
    // tie only if start, end and hap are all equal, so the expected order is unique although
    // std::sort is not stable.
    const auto longestFirst = [](const IbsSegment& a, const IbsSegment& b) {
        if (a.start != b.start)
            return a.start < b.start;
        if (a.end != b.end)
            return a.end > b.end;
        return a.hap < b.hap;
    };
    struct Case {
        IbsSegmentSorter::Order order;
        bool (*less)(const IbsSegment&, const IbsSegment&);
    };
    const Case cases[] = {{IbsSegmentSorter::ByStart, IbsSegment::lessByStart},
                          {IbsSegmentSorter::ByEnd, IbsSegment::lessByEnd},
                          {IbsSegmentSorter::ByStartLongestFirst, longestFirst}};
    std::srand(17);
    // Steps between values: the last do not fit a key.
    const std::pair<int, int> steps[] = {{1, 1}, {3, 1000}, {1 << 24, 1 << 28}};
    // Short lists are compared, long ones go by radix.
    for (int n : {40, 300, 3000})
    for (const std::pair<int, int>& step : steps) {
        QVector<IbsSegment> segments;
        for (int i = 0; i < n; ++i) {
            const int a = (std::rand() % 40) * step.first;
            const int b = a + (std::rand() % 5) * step.first;
            segments.append(IbsSegment((std::rand() % 7) * step.second, a, b));
        }
        // Repeating one segment makes sure that equal segments occur at every list length.
        segments.append(segments.at(3));
        for (const Case& c : cases) {
            QVector<IbsSegment> expected = segments;
            std::sort(expected.begin(), expected.end(), c.less);
            QVector<IbsSegment> got = segments;
            IbsSegmentSorter sorter(got.constData(), got.constData() + got.size());
            sorter.sort(got.data(), got.data() + got.size(), c.order);
            EXPECT_EQ(got, expected) << "n " << n << " step " << step.first << " order " << int(c.order);
        }
    }
}
