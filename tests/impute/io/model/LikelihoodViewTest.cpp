/*
 * Checks the layers through which genotype likelihoods are read. SplicedGL answers from target
 * records, except at the window's first markers when carried haplotype pairs cover them. FuzzyGL
 * adds an allele error rate on top, GLRange makes markers outside a range look missing, and
 * hapPairsFromGL turns a view back into pairs. Most tests start from the Window fixture, whose two
 * sources disagree, so an answer shows which one was read.
 */
#include "tests/impute/io/GenotypeFixtures.h"

#include "impute/io/model/FuzzyGL.h"
#include "impute/io/model/GLRange.h"
#include "impute/io/model/HapPairsFromGL.h"
#include "impute/io/model/SplicedGL.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace {

// Window of 5 biallelic markers over 2 samples. Record m holds, for sample
// s, alleles (m % 2, s) unphased for sample 0 and phased for sample 1; the
// carried pairs hold (1, 1) for sample 0 and (0, 0) for sample 1 at both of
// their markers, so spliced and record answers differ.
struct Window {
    SampleSet samples = makeSamples("view", 2);
    QList<TargRecord> records;
    SampleHapPairs carried;

    Window()
    {
        for (int m = 0; m < 5; ++m) {
            TargRecord record(samples);
            record.fromStreamRecord(streamRecord({"A", "C"}, {{m % 2, 0, false}, {m % 2, 1, true}}, 10 + m));
            records.append(record);
        }
        // The carried markers are the window's first two, because splicing replaces a leading run
        // of markers.
        QList<Marker> carriedMarkers{records[0], records[1]};
        const MarkerList markers(carriedMarkers);
        // Listed with sample 1 first: the constructor sorts by sample, so pair 0 ends up as sample
        // 0's.
        carried = SampleHapPairs(samples,
                                 {HapPair(markers, samples, 1, {0, 0}, {0, 0}),
                                  HapPair(markers, samples, 0, {1, 1}, {1, 1})},
                                 false);
    }
    SplicedGL plain() const { return SplicedGL(samples, records); }
    SplicedGL spliced() const { return SplicedGL(carried, plain()); }
};

}  // namespace

TEST(SplicedGL, SplicedMarkersInBothOrders)
{
    const Window w;
    const SplicedGL view = w.spliced();
    EXPECT_EQ(view.nMarkers(), 5);
    EXPECT_EQ(view.spliceCount(), 2);
    EXPECT_EQ(view.allele1(1, 0), 1);  // carried
    EXPECT_EQ(view.allele1(2, 0), 0);  // records[2]
    EXPECT_EQ(view.allele1(3, 0), 1);
    // The record says 1 here and the carried pair says 0, so this shows that the carried pair
    // wins.
    EXPECT_EQ(view.allele2(1, 1), 0);
    EXPECT_EQ(view.allele(4, 3), 1);
    // The record for this sample is unphased, but a carried pair has a known order and so counts
    // as phased.
    EXPECT_TRUE(view.isPhasedAt(1, 0));
    EXPECT_FALSE(view.isPhasedAt(2, 0));
    // A known phased genotype scores 1 for exactly its own ordered alleles and 0 otherwise.
    EXPECT_EQ(view.gl(0, 0, 1, 1), 1.0f);
    EXPECT_EQ(view.gl(0, 0, 0, 1), 0.0f);
    // The call is (1, 0), and without phase the swapped order (0, 1) fits just as well.
    EXPECT_EQ(view.gl(3, 0, 0, 1), 1.0f);  // unphased record

    const SplicedGL reversed(view, true);
    EXPECT_TRUE(reversed.isReversed());
    EXPECT_EQ(reversed.nMarkers(), 5);
    // Marker m of the reversed view is window marker 4 - m, so the carried markers move to the
    // end, at 3 and 4.
    EXPECT_EQ(reversed.marker(0).position(), 14);
    EXPECT_EQ(reversed.allele1(0, 0), 0);  // records[4]
    EXPECT_EQ(reversed.allele1(4, 0), 1);  // carried pair at marker 0
    EXPECT_EQ(reversed.allele1(1, 0), 1);  // records[3]
    EXPECT_EQ(reversed.gl(4, 0, 1, 1), 1.0f);

    // Orientation is relative to the source view, so reversing twice restores the original order,
    // splice included.
    const SplicedGL back(reversed, true);
    EXPECT_FALSE(back.isReversed());
    for (int m = 0; m < 5; ++m) {
        EXPECT_EQ(back.marker(m).position(), 10 + m);
        for (int h = 0; h < 4; ++h)
            EXPECT_EQ(back.allele(m, h), view.allele(m, h)) << m << " " << h;
    }

    // The view keeps its target set when the carried pairs have none.
    const SplicedGL noCarried(SampleHapPairs(), w.plain());
    EXPECT_EQ(noCarried.spliceCount(), 0);
    EXPECT_TRUE(noCarried.samples() == w.samples);
    EXPECT_EQ(noCarried.allele1(1, 0), 1);
}

TEST(SplicedGL, PhasedFlag)
{
    const Window w;
    EXPECT_FALSE(w.plain().isPhased());
    // Splicing covers two markers, and sample 0 is still unphased in the records after them.
    EXPECT_FALSE(w.spliced().isPhased());
    EXPECT_FALSE(SplicedGL(w.plain(), true).isPhased());
    // With no records there is no unphased call, so an empty view counts as phased.
    EXPECT_TRUE(GLSampleHapPairs().isPhased());
    EXPECT_TRUE(SplicedGL(SampleSet(), {}).isPhased());

    TargRecord phased(w.samples);
    phased.fromStreamRecord(streamRecord({"A", "C"}, {{0, 1, true}, {1, 1, true}}));
    EXPECT_TRUE(SplicedGL(w.samples, {phased, phased}).isPhased());
    EXPECT_FALSE(SplicedGL(w.samples, {phased, w.records[0]}).isPhased());
}

TEST(FuzzyGL, BlurredLikelihoods)
{
    const Window w;
    const float e = 0.01f;
    // Likelihoods of an ordered genotype against a call when both alleles differ, one differs, or
    // none does, at error rate e.
    const float f0 = e * e, f1 = (1.0f - e) * e, f2 = (1.0f - e) * (1.0f - e);
    const FuzzyGL fuzzy(w.spliced(), false, e);
    // Sample 0 at marker 3 holds (1, 0) unphased.
    EXPECT_FLOAT_EQ(fuzzy.gl(3, 0, 1, 0), f2 + f0);
    EXPECT_FLOAT_EQ(fuzzy.gl(3, 0, 0, 1), f2 + f0);
    // A homozygous genotype differs from either order of the call in one allele, hence twice f1.
    EXPECT_FLOAT_EQ(fuzzy.gl(3, 0, 0, 0), 2 * f1);
    EXPECT_FLOAT_EQ(fuzzy.gl(3, 0, 1, 1), 2 * f1);
    EXPECT_NEAR(fuzzy.gl(3, 0, 1, 0), 0.9802, 1e-6);
    // Sample 1 at marker 3 holds (1, 1) phased: homozygous, no second term.
    EXPECT_FLOAT_EQ(fuzzy.gl(3, 1, 1, 1), f2);
    EXPECT_FLOAT_EQ(fuzzy.gl(3, 1, 0, 1), f1);
    // Sample 1 at marker 2 holds (0, 1) phased.
    EXPECT_FLOAT_EQ(fuzzy.gl(2, 1, 0, 1), f2);
    // Phase is kept, so the swapped order counts as two errors and not as a match.
    EXPECT_FLOAT_EQ(fuzzy.gl(2, 1, 1, 0), f0);
    // Spliced markers count as phased.
    EXPECT_FLOAT_EQ(fuzzy.gl(0, 0, 1, 1), f2);

    // A missing allele: the plain likelihood.
    TargRecord missing(w.samples);
    missing.fromStreamRecord(streamRecord({"A", "C"}, {{-1, 1, false}, {0, 0, true}}));
    const FuzzyGL withMissing(SplicedGL(w.samples, {missing}), false, e);
    // The known allele 1 may stand on either side because the call is unphased, so (1, 0) fits and
    // (0, 0) does not. The answers are exactly 1 and 0, with no error term.
    EXPECT_EQ(withMissing.gl(0, 0, 1, 0), 1.0f);
    EXPECT_EQ(withMissing.gl(0, 0, 0, 0), 0.0f);

    // Reversed copies read through the reversed markers.
    const FuzzyGL reversed(w.spliced(), true, e);
    // Reversed marker 1 is window marker 3, and reversed marker 4 is the carried marker 0.
    EXPECT_FLOAT_EQ(reversed.gl(1, 0, 0, 1), f2 + f0);
    EXPECT_FLOAT_EQ(reversed.gl(4, 0, 1, 1), f2);
}

TEST(GLRange, OutsideTheRange)
{
    const Window w;
    const SplicedGL view = w.spliced();
    // The end is exclusive: markers 2 and 3 are inside, while 1 and 4 are the nearest ones
    // outside.
    const GLRange range(view, 2, 4);
    for (int m : {1, 4}) {
        // Outside the range a marker carries no information: likelihood 1, alleles -1, and
        // unphased even for sample 1, whose calls are phased throughout.
        EXPECT_EQ(range.gl(m, 0, 0, 1), 1.0f);
        EXPECT_EQ(range.allele1(m, 0), -1);
        EXPECT_EQ(range.allele2(m, 1), -1);
        EXPECT_FALSE(range.isPhased(m, 1));
    }
    EXPECT_EQ(range.gl(2, 1, 1, 0), 0.0f);
    EXPECT_EQ(range.gl(2, 1, 0, 1), 1.0f);
    EXPECT_EQ(range.allele1(3, 0), 1);
    EXPECT_TRUE(range.isPhased(3, 1));
    EXPECT_FALSE(range.isPhased(3, 0));
}

TEST(HapPairsFromGL, OnePairPerSample)
{
    const Window w;
    const SplicedGL view = w.spliced();
    QList<Marker> chosen{w.records[1], w.records[3], w.records[4]};
    const MarkerList markers(chosen);
    // The index list gives, for each marker of the new list, its place in the view, so both must
    // have the same length and order.
    const QList<HapPair> pairs = hapPairsFromGL(markers, view, {1, 3, 4});
    ASSERT_EQ(pairs.size(), 2);
    for (int s = 0; s < 2; ++s) {
        EXPECT_EQ(pairs[s].sample(), s);
        EXPECT_TRUE(pairs[s].samples() == w.samples);
        EXPECT_TRUE(pairs[s].markers() == markers);
    }
    EXPECT_EQ(pairs[0].allele1(0), 1);  // carried
    // Sample 1's record has 1 here, so 0 can only come from the carried pair.
    EXPECT_EQ(pairs[1].allele2(0), 0);
    EXPECT_EQ(pairs[0].allele1(1), 1);
    EXPECT_EQ(pairs[1].allele2(1), 1);
    EXPECT_EQ(pairs[0].allele1(2), 0);
}

// The samplers fill a level's cells at once; each cell must be what gl()
// answers, for missing, phased and carried calls in either orientation.
TEST(SplicedGL, FilledLikelihoodsAnswerAsGl)
{
    const Window w;
    const SampleSet samples = makeSamples("fill", 4);
    // Covers a missing first allele, a missing second, both missing, and complete calls, with and
    // without phase.
    const QList<Call> calls[] = {
        {{-1, 2, false}, {1, -1, true}, {-1, -1, false}, {2, 0, false}},
        {{1, -1, false}, {-1, 0, true}, {2, 2, true}, {0, 2, true}},
    };
    QList<TargRecord> records;
    for (int m = 0; m < 2; ++m) {
        TargRecord record(samples);
        record.fromStreamRecord(streamRecord(alleleNames(3), calls[m], 10 + m));
        records.append(record);
    }
    const SplicedGL threeAlleles(samples, records);
    const float e = 0.01f;
    const QList<QPair<const char*, SplicedGL>> plainViews = {
        {"plain", w.plain()},
        {"spliced", w.spliced()},
        {"reversed", SplicedGL(w.spliced(), true)},
        {"three alleles", threeAlleles},
    };
    // Held by pointer because storing a FuzzyGL as a SplicedGL value would slice off its error
    // rate and its own answers. Four sources in three forms make twelve views.
    std::vector<std::pair<const char*, std::unique_ptr<SplicedGL>>> views;
    for (const auto& view : plainViews) {
        views.emplace_back(view.first, std::make_unique<SplicedGL>(view.second));
        views.emplace_back(view.first, std::make_unique<FuzzyGL>(view.second, false, e));
        views.emplace_back(view.first, std::make_unique<FuzzyGL>(view.second, true, e));
    }
    for (const auto& view : views) {
        const SplicedGL& gl = *view.second;
        for (int m = 0; m < gl.nMarkers(); ++m) {
            const int n = gl.nAlleles(m);
            for (int s = 0; s < gl.samples().size(); ++s) {
                // No likelihood is negative, so a cell that was left unfilled shows up as -1.
                std::vector<float> cells(size_t(n * n), -1.0f);
                gl.fillLikelihoods(m, s, n, cells.data());
                // Cells are laid out by first allele, then second: with three alleles, genotype
                // (2, 1) is cell 7. The comparison is exact, so bulk filling may not round
                // differently from gl().
                for (int a = 0; a < n; ++a)
                    for (int b = 0; b < n; ++b)
                        EXPECT_EQ(cells[size_t(a * n + b)], gl.gl(m, s, a, b))
                            << view.first << " marker " << m << " sample " << s << " genotype "
                            << a << b;
            }
        }
    }
}
