/*
 * Checks how phased haplotype pairs are packed, reversed, sorted and read. HapPair packs two lists
 * of allele codes into bits, with the layout taken from its MarkerList. HapPairs presents a list
 * of pairs in either marker order, SampleHapPairs also sorts them by a sample set, and RefHapPairs
 * gives the same kind of answers from records. In the flat accessors, haplotype h belongs to pair
 * h / 2: allele1 when h is even, allele2 when it is odd.
 */
#include "tests/impute/io/GenotypeFixtures.h"

#include "impute/io/model/HapPair.h"
#include "impute/io/model/HapPairs.h"
#include "impute/io/model/RefHapPairs.h"
#include "impute/io/model/SampleHapPairs.h"

#include <QVariant>
#include <gtest/gtest.h>

#include <thread>

namespace {

// Allele counts 2, 3 and 1 need 1, 2 and 0 bits, so a haplotype over these markers takes 3 bits
// and the last marker stores nothing.
MarkerList markers213()
{
    return MarkerList({markerWithAlleles(2, 1), markerWithAlleles(3, 2), markerWithAlleles(1, 3)});
}

MarkerList biallelic(int n)
{
    QList<Marker> markers;
    for (int m = 0; m < n; ++m)
        markers.append(markerWithAlleles(2, m + 1));
    return MarkerList(markers);
}

}  // namespace

TEST(HapPair, PackingAndReversal)
{
    const SampleSet samples = makeSamples("pair", 1);
    const HapPair pair(markers213(), samples, 0, {1, 2, 0}, {0, 1, 0});
    // Code 1 at marker 0 sets bit 0. Code 2 at marker 1 is stored low bit first in bits 1 and 2,
    // giving false, then true.
    const QBitArray& bits = pair.haplotype1();
    ASSERT_EQ(bits.size(), 3);
    EXPECT_TRUE(bits.testBit(0));
    EXPECT_FALSE(bits.testBit(1));
    EXPECT_TRUE(bits.testBit(2));
    EXPECT_EQ(pair.alleleAt(pair.haplotype1(), 0), 1);
    EXPECT_EQ(pair.alleleAt(pair.haplotype1(), 1), 2);
    EXPECT_EQ(pair.alleleAt(pair.haplotype1(), 2), 0);
    EXPECT_EQ(pair.allele2(1), 1);

    const HapPair reversed = HapPair::reversed(pair, true);
    // Reversal must lay the bits out again for allele counts 1, 3, 2, since flipping the bit
    // string would also flip the two bits inside marker 1's code. The offset of the last marker is
    // now 0 + 2 = 2.
    EXPECT_EQ(reversed.markers().nMarkers(), 3);
    EXPECT_EQ(reversed.markers().marker(0).nAlleles(), 1);
    EXPECT_EQ(reversed.markers().sumHaplotypeBits(2), 2);
    EXPECT_EQ(reversed.allele1(0), 0);
    EXPECT_EQ(reversed.allele1(1), 2);
    EXPECT_EQ(reversed.allele1(2), 1);
    EXPECT_EQ(reversed.allele2(1), 1);
    EXPECT_TRUE(reversed.samples() == samples);
    EXPECT_EQ(HapPair::reversed(reversed, true).allele1(0), 1);
    EXPECT_EQ(HapPair::reversed(pair, false).haplotype1(), pair.haplotype1());

    // A missing code has no packed form; it reads back as allele 0.
    EXPECT_EQ(HapPair(markers213(), samples, 0, {-1, -1, 0}, {1, 1, 0}).allele1(1), 0);
}

TEST(HapPair, WideCodesAcrossByteBoundaries)
{
    QList<Marker> markers;
    QList<int> codes1, codes2;
    for (int m = 0; m < 40; ++m) {
        // Allele counts range from 1 to 19, so code widths run from 0 to 5 bits and some codes
        // straddle a byte boundary.
        const int n = 1 + (m * 5) % 19;
        markers.append(markerWithAlleles(n, m));
        codes1.append((m * 11) % n);
        // The highest code of the marker, so a field that is too narrow would lose its top bit.
        codes2.append(n - 1);
    }
    const HapPair pair(MarkerList(markers), makeSamples("wide", 1), 0, codes1, codes2);
    for (int m = 0; m < 40; ++m) {
        EXPECT_EQ(pair.allele1(m), codes1[m]) << m;
        EXPECT_EQ(pair.allele2(m), codes2[m]) << m;
    }
}

TEST(HapPair, LocalCopiesHaveTheSameCodesInBitsOfTheirOwn)
{
    // Pairs made on another thread, as a pool pass makes them.
    QList<HapPair> made;
    std::thread([&made] {
        made.append(HapPair(markers213(), makeSamples("made", 2), 1, {1, 2, 0}, {0, 1, 0}));
    }).join();
    const QList<HapPair> copies = HapPair::localCopies(made);
    ASSERT_EQ(copies.size(), 1);
    const HapPair& copy = copies.first();
    EXPECT_EQ(copy.sample(), 1);
    EXPECT_EQ(copy.haplotype1(), made.first().haplotype1());
    EXPECT_EQ(copy.haplotype2(), made.first().haplotype2());
    // QBitArray copies normally share one buffer, so equal contents are not enough: different
    // addresses show that the bits were really duplicated.
    EXPECT_NE(copy.haplotype1().bits(), made.first().haplotype1().bits());
    EXPECT_NE(copy.haplotype2().bits(), made.first().haplotype2().bits());
}

TEST(HapPair, MetaTypeForQueuedResults)
{
    // A queued signal can carry this list only if the type is registered under this name.
    EXPECT_NE(QMetaType::type("QList<HapPair>"), int(QMetaType::UnknownType));
    const QList<HapPair> list{HapPair(biallelic(2), makeSamples("meta", 1), 0, {1, 0}, {0, 1})};
    const QVariant variant = QVariant::fromValue(list);
    EXPECT_EQ(variant.value<QList<HapPair>>().first().allele1(0), 1);
}

TEST(HapPairs, ReversedPresentation)
{
    const SampleSet samples = makeSamples("hps", 2);
    QList<HapPair> list;
    // The set alleles sit at the outer markers, so reading in the wrong direction gives a
    // different answer.
    list.append(HapPair(biallelic(5), samples, 0, {1, 0, 0, 0, 0}, {0, 0, 0, 0, 1}));
    list.append(HapPair(biallelic(5), samples, 1, {0, 0, 0, 0, 1}, {1, 1, 0, 0, 0}));
    const HapPairs forward(list, false);
    const HapPairs reversed(list, true);
    EXPECT_EQ(reversed.lastMarker(), 4);
    EXPECT_EQ(reversed.markers().nMarkers(), 5);
    EXPECT_EQ(reversed.markers().marker(0).position(), 5);
    for (int m = 0; m < 5; ++m)
        for (int h = 0; h < 4; ++h)
            EXPECT_EQ(reversed.allele(m, h), forward.allele(4 - m, h)) << m << " " << h;
    // Reversed marker 0 is forward marker 4, where pair 1 has allele1 set and pair 0 has allele2
    // set.
    EXPECT_EQ(reversed.allele1(0, 1), 1);
    EXPECT_EQ(reversed.allele2(0, 0), 1);

    const HapPairs empty;
    // lastMarker is the marker count minus one, so with no pairs it is -1 and a loop up to it does
    // not run.
    EXPECT_EQ(empty.lastMarker(), -1);
    EXPECT_EQ(HapPairs(QList<HapPair>(), true).lastMarker(), -1);
}

TEST(SampleHapPairs, StableSortBySamplePosition)
{
    const SampleSet set = makeSamples("shp", 3);
    const MarkerList markers = biallelic(1);
    // Pairs built over another set holding the same samples in another order.
    SampleSet other;
    // Sample indexes in this set run opposite to those in the main set, apart from the middle one.
    // Sorting must therefore go through the sample itself and not compare the raw index stored in
    // a pair.
    other.add(set.sampleAt(2));
    other.add(set.sampleAt(1));
    other.add(set.sampleAt(0));
    QList<HapPair> list;
    list.append(HapPair(markers, set, 2, {0}, {0}));
    list.append(HapPair(markers, other, 1, {1}, {0}));  // position 1, first
    list.append(HapPair(markers, set, 0, {0}, {0}));
    list.append(HapPair(markers, set, 1, {0}, {1}));  // position 1, second
    const SampleHapPairs pairs(set, list, false);
    QList<int> order;
    for (const HapPair& pair : pairs.pairs())
        order.append(set.position(pair.samples().sampleAt(pair.sample())));
    EXPECT_EQ(order, QList<int>({0, 1, 1, 2}));
    // Sample 1 has two pairs, so these indexes count sorted pairs, not samples. Pair 1 is the one
    // built over the other set, which was listed first.
    EXPECT_EQ(pairs.allele1(0, 1), 1);
    EXPECT_EQ(pairs.allele2(0, 2), 1);
    EXPECT_EQ(pairs.allele(0, 5), 1);  // allele2 of pair 2
    EXPECT_EQ(pairs.nMarkers(), 1);
    EXPECT_EQ(pairs.nAlleles(0), 2);
    EXPECT_TRUE(pairs.samples() == set);

    const SampleHapPairs empty;
    EXPECT_EQ(empty.nMarkers(), 0);
    EXPECT_EQ(empty.samples().size(), 0);
}

TEST(RefHapPairs, AllelesFromRecords)
{
    const SampleSet samples = makeSamples("rhp", 2);
    QList<RefRecord> records;
    // The second record uses allele code 2, which needs the three alleles and two bits that its
    // marker gets from 2 + i.
    const QList<QList<Call>> calls = {{{0, 1, true}, {1, 1, true}}, {{2, 0, true}, {1, 2, true}}};
    for (int i = 0; i < calls.size(); ++i) {
        RefRecord record(samples);
        ASSERT_TRUE(record.fromStreamRecord(streamRecord(alleleNames(2 + i), calls[i], 10 + i)));
        records.append(record);
    }
    const RefHapPairs ref(samples, records);
    // Read through the SampleHapPairs type to show that callers who know nothing of records get
    // the right alleles.
    const SampleHapPairs& view = ref;
    EXPECT_EQ(view.nMarkers(), 2);
    EXPECT_EQ(view.nAlleles(1), 3);
    EXPECT_EQ(view.marker(1).position(), 11);
    // One bit for the two-allele marker plus two for the three-allele marker.
    EXPECT_EQ(view.markers().sumHaplotypeBits(2), 3);
    for (int m = 0; m < 2; ++m)
        for (int s = 0; s < 2; ++s) {
            EXPECT_EQ(view.allele1(m, s), calls[m][s].a1);
            EXPECT_EQ(view.allele2(m, s), calls[m][s].a2);
            EXPECT_EQ(view.allele(m, 2 * s + 1), calls[m][s].a2);
        }
    // No HapPair objects exist here, so a caller must not loop over pairs to reach the alleles.
    EXPECT_EQ(ref.nPairs(), 0);
}
