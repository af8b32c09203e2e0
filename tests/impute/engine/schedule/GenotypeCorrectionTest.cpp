#include "impute/engine/schedule/GenotypeCorrection.h"
#include "impute/io/model/GLRange.h"
#include "impute/io/model/SplicedGL.h"
#include "tests/impute/io/GenotypeFixtures.h"

#include <QtGlobal>
#include <gtest/gtest.h>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

namespace {

// Five biallelic markers over three samples; calls[m][s].
struct Window {
    SampleSet samples = makeSamples("correct", 3);
    QList<TargRecord> records;
    SplicedGL view;

    explicit Window(const QList<QList<Call>>& calls)
    {
        for (int m = 0; m < calls.size(); ++m) {
            TargRecord record(samples);
            EXPECT_TRUE(record.fromStreamRecord(streamRecord({"A", "C"}, calls[m], 300 + m)));
            records.append(record);
        }
        view = SplicedGL(samples, records);
    }
    HapPair pair(int sample, const QList<int>& h1, const QList<int>& h2) const
    {
        return HapPair(view.markers(), samples, sample, h1, h2);
    }
};

QList<int> haplotype(const HapPair& pair, bool second)
{
    QList<int> alleles;
    for (int m = 0; m < pair.markers().nMarkers(); ++m)
        alleles.append(second ? pair.allele2(m) : pair.allele1(m));
    return alleles;
}

}  // namespace

TEST(GenotypeCorrection, OnlyImpossibleGenotypesInsideTheRangeChange)
{
    // Sample 0 is called 1|1 phased everywhere; its pair carries 0/0.
    // Sample 1 carries what it was called. Sample 2 is called 0/1 phased
    // at marker 2, 1/0 unphased at marker 3 and has a missing allele at
    // marker 1; it carries 0/0.
    const Window w({
        {{1, 1, true}, {0, 1, false}, {0, 0, true}},
        {{1, 1, true}, {0, 1, false}, {-1, 1, false}},
        {{1, 1, true}, {1, 1, true}, {0, 1, true}},
        {{1, 1, true}, {0, 0, false}, {1, 0, false}},
        {{1, 1, true}, {0, 0, false}, {0, 0, false}},
    });
    const HapPair fine = w.pair(1, {1, 0, 1, 0, 0}, {0, 1, 1, 0, 0});
    QList<HapPair> pairs = {
        w.pair(0, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}),
        fine,
        w.pair(2, {1, 0, 0, 0, 0}, {1, 0, 0, 0, 0}),
    };
    const GLRange range(w.view, 1, 4);  // markers 0 and 4 are outside

    qsrand(12345);
    const int draw = qrand();  // only marker 3 of sample 2 is unphased and changed
    correctGenotypes(pairs, range, 12345);

    EXPECT_EQ(haplotype(pairs[0], false), QList<int>({0, 1, 1, 1, 0}));
    EXPECT_EQ(haplotype(pairs[0], true), QList<int>({0, 1, 1, 1, 0}));
    // Untouched: the very same bits.
    EXPECT_EQ(pairs[1].haplotype1(), fine.haplotype1());
    EXPECT_EQ(pairs[1].haplotype2(), fine.haplotype2());
    // Marker 0: outside. Marker 1: 0/0 has likelihood 0 but an allele is
    // missing. Marker 2: phased call copied in order. Marker 3: unphased,
    // swapped when the draw is odd.
    const bool swapped = draw & 1;
    EXPECT_EQ(haplotype(pairs[2], false), QList<int>({1, 0, 0, swapped ? 0 : 1, 0}));
    EXPECT_EQ(haplotype(pairs[2], true), QList<int>({1, 0, 1, swapped ? 1 : 0, 0}));
    EXPECT_EQ(pairs[2].sample(), 2);
    EXPECT_EQ(pairs[2].markers(), w.view.markers());
}

TEST(GenotypeCorrection, UnphasedSwapsFollowTheSeedInPairAndMarkerOrder)
{
    // Every sample called 0/1 unphased at every marker, every pair 0/0.
    QList<QList<Call>> calls;
    for (int m = 0; m < 5; ++m)
        calls.append({{0, 1, false}, {0, 1, false}, {0, 1, false}});
    const Window w(calls);
    QList<HapPair> pairs;
    for (int s = 0; s < 3; ++s)
        pairs.append(w.pair(s, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}));
    const GLRange range(w.view, 0, 5);

    const unsigned int seed = 99;
    qsrand(seed);
    QList<QList<int>> expected1;
    for (int s = 0; s < 3; ++s) {
        QList<int> h1;
        for (int m = 0; m < 5; ++m)
            h1.append((qrand() & 1) ? 1 : 0);
        expected1.append(h1);
    }
    correctGenotypes(pairs, range, seed);
    for (int s = 0; s < 3; ++s) {
        EXPECT_EQ(haplotype(pairs[s], false), expected1[s]);
        for (int m = 0; m < 5; ++m)
            EXPECT_EQ(pairs[s].allele1(m) + pairs[s].allele2(m), 1);
    }
}

QT_WARNING_POP
