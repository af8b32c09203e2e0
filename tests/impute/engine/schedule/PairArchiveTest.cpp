/*
 * Checks that an archive gives haplotype pairs back with the same bits, grouped by sample and in
 * the order they were appended, and that it stores them packed. A generator builds a pair from
 * nothing but a sample and a variant number, so a test appends a draw and later rebuilds the same
 * draw to compare against, without keeping a copy. Pairs enter either as lists or as a whole other
 * archive, and both routes must give the same order per sample.
 */
#include "impute/engine/schedule/PairArchive.h"
#include "tests/impute/io/GenotypeFixtures.h"

#include <gtest/gtest.h>

namespace {

// Draws of a long window that agree over most markers, as a sampler's do.
struct Draws {
    MarkerList markers;
    SampleSet samples = makeSamples("archive", 3);

    explicit Draws(int nMarkers)
    {
        QList<Marker> list;
        for (int m = 0; m < nMarkers; ++m)
            list.append(markerWithAlleles(m % 7 == 0 ? 3 : 2, 100 + m));
        markers = MarkerList(list);
    }
    HapPair draw(int sample, int variant) const
    {
        QList<int> h1;
        QList<int> h2;
        for (int m = 0; m < markers.nMarkers(); ++m) {
            const int nAlleles = markers.marker(m).nAlleles();
            h1.append((m * 31 + sample) % 5 == 0 ? 1 : 0);
            // Variants of one sample differ only at multiples of 97, so 500 markers leave at most
            // six differences. Marker 0 has three alleles and tells variants 0, 1 and 2 apart,
            // while at marker 97, with two alleles, variants 0 and 2 both give 32 % 2 = 0.
            h2.append((m / 3 + variant * (m % 97 == 0)) % nAlleles);
        }
        return HapPair(markers, samples, sample, h1, h2);
    }
};

void expectSamePair(const HapPair& a, const HapPair& b)
{
    EXPECT_EQ(a.sample(), b.sample());
    EXPECT_EQ(a.haplotype1(), b.haplotype1());
    EXPECT_EQ(a.haplotype2(), b.haplotype2());
    EXPECT_EQ(a.markers().nMarkers(), b.markers().nMarkers());
}

}  // namespace

TEST(PairArchive, PairsComeBackPerSampleInAppendOrder)
{
    const Draws draws(500);
    PairArchive archive;
    archive.append({draws.draw(2, 0), draws.draw(2, 1), draws.draw(0, 0)});
    archive.append({draws.draw(0, 1), draws.draw(2, 2)});
    EXPECT_EQ(archive.size(), 5);
    // Sample 2 was appended first, yet the samples are listed in ascending order.
    EXPECT_EQ(archive.samples(), QList<int>({0, 2}));

    const QList<HapPair> first = archive.pairsOf(0);
    ASSERT_EQ(first.size(), 2);
    expectSamePair(first[0], draws.draw(0, 0));
    expectSamePair(first[1], draws.draw(0, 1));
    const QList<HapPair> third = archive.pairsOf(2);
    ASSERT_EQ(third.size(), 3);
    for (int v = 0; v < 3; ++v)
        expectSamePair(third[v], draws.draw(2, v));
    EXPECT_TRUE(archive.pairsOf(1).isEmpty());
    EXPECT_EQ(archive.markersOf(2).nMarkers(), 500);
}

// The archive holds every iteration's draws of a window until their
// consensus: its bytes must be the packed size, not room for the raw bits.
TEST(PairArchive, HoldsNoMoreThanThePackedBits)
{
    const Draws draws(20000);
    PairArchive archive;
    QList<HapPair> pass;
    for (int sample = 0; sample < 3; ++sample)
        for (int v = 0; v < 4; ++v)
            pass.append(draws.draw(sample, v));
    archive.append(pass);
    // Twelve pairs of two haplotypes each, with the bits of one haplotype rounded up to whole
    // bytes.
    const qint64 rawBytes = 3 * 4 * 2 * ((draws.markers.sumHaplotypeBits(20000) + 7) / 8);
    EXPECT_GT(archive.packedBytes(), 0);
    EXPECT_LT(archive.packedBytes(), rawBytes / 4);
}

TEST(PairArchive, AnotherArchiveAppendsAsItsPairsWould)
{
    const Draws draws(300);
    PairArchive pass1;
    pass1.append({draws.draw(1, 0), draws.draw(1, 1)});
    pass1.append({draws.draw(0, 0)});
    PairArchive pass2;
    pass2.append({draws.draw(0, 1), draws.draw(2, 0)});

    PairArchive merged;
    merged.append(pass1);
    merged.append(pass2);
    EXPECT_EQ(merged.size(), 5);
    EXPECT_EQ(merged.samples(), QList<int>({0, 1, 2}));
    const QList<HapPair> first = merged.pairsOf(0);
    ASSERT_EQ(first.size(), 2);
    expectSamePair(first[0], draws.draw(0, 0));
    expectSamePair(first[1], draws.draw(0, 1));
    ASSERT_EQ(merged.pairsOf(1).size(), 2);
    expectSamePair(merged.pairsOf(1)[1], draws.draw(1, 1));
    expectSamePair(merged.pairsOf(2).value(0), draws.draw(2, 0));
    // The sizes add up exactly, so merging must neither repack the pairs nor count spare room.
    EXPECT_EQ(merged.packedBytes(), pass1.packedBytes() + pass2.packedBytes());
}
