/*
 * Checks the naming and marker layer beneath the readers. The registries turn chromosome and
 * sample names into process-wide integer indexes, and a Marker combines such an index with a
 * position and alleles. MarkerList adds running totals of alleles, genotypes and haplotype bits.
 * The last test feeds a StreamRefDataReader from a scripted host to show a window being refused
 * when its genotype total no longer fits an int.
 */
#include "tests/impute/io/GenotypeFixtures.h"

#include "impute/io/model/ChromosomeRegistry.h"
#include "impute/io/model/MarkerList.h"
#include "impute/io/model/SampleRegistry.h"
#include "impute/io/streams/StreamRefDataReader.h"
#include "tests/support/HostPayloads.h"
#include "tests/support/TestHost.h"

#include <gtest/gtest.h>

TEST(Registries, IndicesAreDenseAndStable)
{
    // The registry is shared by the whole process and other tests may have added names, so indexes
    // are checked relative to this count.
    const int before = ChromosomeRegistry::count();
    const int a = ChromosomeRegistry::indexOf("regtest-a");
    const int b = ChromosomeRegistry::indexOf("regtest-b");
    EXPECT_EQ(a, before);
    EXPECT_EQ(b, before + 1);
    EXPECT_EQ(ChromosomeRegistry::indexOf("regtest-a"), a);
    EXPECT_EQ(ChromosomeRegistry::count(), before + 2);
    // Unlike indexOf, lookup must not add an unknown name, as the unchanged count below shows.
    EXPECT_EQ(ChromosomeRegistry::lookup("regtest-none"), -1);
    EXPECT_EQ(ChromosomeRegistry::count(), before + 2);
    EXPECT_EQ(ChromosomeRegistry::name(b), QByteArray("regtest-b"));

    const int s = SampleRegistry::indexOf("regtest-s");
    const int count = SampleRegistry::count();
    EXPECT_EQ(SampleRegistry::indexOf("regtest-s"), s);
    EXPECT_EQ(SampleRegistry::count(), count);
    EXPECT_EQ(SampleRegistry::lookup("regtest-s"), s);
    EXPECT_EQ(SampleRegistry::lookup("regtest-unknown"), -1);
}

TEST(Registries, ParentNamesAndBadIndices)
{
    // The two parent functions differ in which name means no parent: here it is the question mark,
    // and "0" is registered like an ordinary name. In the other function the roles are swapped.
    EXPECT_EQ(SampleRegistry::parentIndex("?"), -1);
    const int zero = SampleRegistry::parentIndex("0");
    EXPECT_GE(zero, 0);
    EXPECT_EQ(SampleRegistry::name(zero), QByteArray("0"));
    EXPECT_EQ(SampleRegistry::parentIndexZeroMissing("0"), -1);
    const int question = SampleRegistry::parentIndexZeroMissing("?");
    EXPECT_GE(question, 0);
    // The call above registered the question mark as a real name, so a plain lookup now finds it.
    EXPECT_EQ(SampleRegistry::lookup("?"), question);

    // A sample the host called "?" has index -1: its name is empty, not a crash.
    EXPECT_TRUE(SampleRegistry::name(-1).isEmpty());
    // The count is one past the last valid index.
    EXPECT_TRUE(SampleRegistry::name(SampleRegistry::count()).isEmpty());
    EXPECT_TRUE(ChromosomeRegistry::name(-1).isEmpty());
}

TEST(Marker, GenotypeCountsAndBitWidths)
{
    struct Case {
        int alleles;
        int genotypes;
        int bits;
    };
    // With n alleles there are n * (n + 1) / 2 unordered genotypes, and the width is what the
    // highest code n - 1 needs: 9 alleles give 45 genotypes, and code 8 takes 4 bits. The last
    // case gives 65535 * 32768 = 2147450880, close to the top of an int.
    for (const Case& c : {Case{1, 1, 0}, Case{2, 3, 1}, Case{3, 6, 2}, Case{4, 10, 2},
                          Case{5, 15, 3}, Case{8, 36, 3}, Case{9, 45, 4},
                          Case{65535, 2147450880, 16}}) {
        const Marker marker = markerWithAlleles(c.alleles);
        EXPECT_EQ(marker.nAlleles(), c.alleles);
        EXPECT_EQ(marker.genotypeCount(), c.genotypes) << c.alleles;
        EXPECT_EQ(marker.bitsPerAllele(), c.bits) << c.alleles;
    }
    Marker fresh;
    EXPECT_EQ(fresh.chromosome(), -1);
    EXPECT_EQ(fresh.genotypeCount(), 0);
    fresh = markerWithAlleles(2);
    // Setting a new position drops the old alleles, so a reused marker does not keep the count of
    // 3 it had before.
    fresh.setPosition(0, 5, "x");
    EXPECT_EQ(fresh.genotypeCount(), 0);
}

TEST(Marker, PrintableId)
{
    const int chr7 = ChromosomeRegistry::indexOf("chr7");
    // Chromosome and position stand in when the marker has no identifier of its own.
    EXPECT_EQ(makeMarker(chr7, 1234, {"A", "G"}).id(), QByteArray("chr7:1234"));
    EXPECT_EQ(makeMarker(chr7, 1234, {"A", "G"}, "rs1").id(), QByteArray("rs1"));

    // Non-ASCII names keep their bytes (no second UTF-8 encoding).
    const QByteArray utf8Name = QString::fromUtf8("chr\xc3\x84").toUtf8();
    const int chrA = ChromosomeRegistry::indexOf(utf8Name);
    EXPECT_EQ(makeMarker(chrA, 7, {"A"}).id(), utf8Name + ":7");

    // The name ends at its first zero byte.
    const int chrZero = ChromosomeRegistry::indexOf(QByteArray("chrZ\0junk", 9));
    EXPECT_EQ(makeMarker(chrZero, 9, {"A"}).id(), QByteArray("chrZ:9"));
}

TEST(Marker, AlleleMatchScoreAndMap)
{
    struct Case {
        QList<QByteArray> target;
        QList<QByteArray> reference;
        int score;
        QList<int> map;
    };
    // Where the target's alleles are found in the reference in the same order, the score is their
    // number plus one; otherwise it is 0. Map entry a + 1 holds the reference code of target
    // allele a, after a leading -1 that keeps missing as missing. Allele 0 maps to 0 in each case,
    // even when the names differ, and the map ends before the first later allele that is not
    // found.
    const QList<Case> cases = {
        {{"A", "G"}, {"A", "C", "G"}, 3, {-1, 0, 2}},
        {{"A", "G"}, {"A", "T", "C"}, 0, {-1, 0}},
        {{"A", "G"}, {"G", "A"}, 0, {-1, 0}},
        {{"A"}, {"A", "C"}, 2, {-1, 0}},
        {{}, {"A", "C"}, 0, {-1, 0}},
        {{"A", "T"}, {"A", "C", "T"}, 3, {-1, 0, 2}},
        {{"A", "C", "T"}, {"A", "C", "G", "T"}, 4, {-1, 0, 1, 3}},
        {{"A", "C", "G"}, {"A", "C"}, 0, {-1, 0, 1}},
    };
    for (const Case& c : cases) {
        const Marker target = makeMarker(0, 1, c.target);
        const Marker reference = makeMarker(0, 1, c.reference);
        EXPECT_EQ(target.alleleMatchScore(reference), c.score) << c.target.join(',').constData();
        EXPECT_EQ(target.alleleMap(reference), c.map) << c.target.join(',').constData();
    }
}

TEST(Marker, SameAsIgnoresId)
{
    EXPECT_TRUE(makeMarker(1, 5, {"A", "C"}, "x").sameAs(makeMarker(1, 5, {"A", "C"}, "y")));
    // From here each pair differs in one respect: an allele, the number of alleles, the position,
    // then the chromosome.
    EXPECT_FALSE(makeMarker(1, 5, {"A", "C"}).sameAs(makeMarker(1, 5, {"A", "G"})));
    EXPECT_FALSE(makeMarker(1, 5, {"A", "C"}).sameAs(makeMarker(1, 5, {"A", "C", "G"})));
    EXPECT_FALSE(makeMarker(1, 5, {"A", "C"}).sameAs(makeMarker(1, 6, {"A", "C"})));
    EXPECT_FALSE(makeMarker(1, 5, {"A", "C"}).sameAs(makeMarker(2, 5, {"A", "C"})));
}

TEST(MarkerList, CumulativeCountsInBothOrders)
{
    const QList<Marker> markers = {markerWithAlleles(2, 1), markerWithAlleles(3, 2),
                                   markerWithAlleles(1, 3)};
    const MarkerList list(markers);
    ASSERT_EQ(list.nMarkers(), 3);
    // Entry m sums the markers before m, so there is one more entry than markers and the last is
    // the total. Genotype counts 3, 6 and 1 give 0, 3, 9, 10.
    const QList<int> alleles = {0, 2, 5, 6}, genotypes = {0, 3, 9, 10}, bits = {0, 1, 3, 3};
    for (int m = 0; m <= 3; ++m) {
        EXPECT_EQ(list.sumAlleles(m), alleles[m]);
        EXPECT_EQ(list.sumGenotypes(m), genotypes[m]);
        EXPECT_EQ(list.sumHaplotypeBits(m), bits[m]);
    }
    EXPECT_EQ(cumulativeAlleleCounts(markers), alleles);
    EXPECT_EQ(cumulativeGenotypeCounts(markers), genotypes);

    // Reversed: its own running sums, not the forward ones read backwards.
    const MarkerList reversed = MarkerList::oriented(list, true);
    EXPECT_EQ(reversed.marker(0).position(), 3);
    EXPECT_EQ(reversed.marker(2).position(), 1);
    // Widths in reversed order are 0, 2 and 1. The forward sums read backwards would be 3, 3, 1,
    // 0, which are useless as offsets.
    const QList<int> reversedBits = {0, 0, 2, 3};
    for (int m = 0; m <= 3; ++m)
        EXPECT_EQ(reversed.sumHaplotypeBits(m), reversedBits[m]);
    const MarkerList twice = MarkerList::oriented(reversed, true);
    EXPECT_EQ(twice.marker(0).position(), 1);
    EXPECT_EQ(twice.sumHaplotypeBits(2), 3);
    EXPECT_EQ(MarkerList::oriented(list, false).marker(0).position(), 1);
    EXPECT_TRUE(twice == list);
    // Equality takes the order into account, so a reversed list differs from its source.
    EXPECT_FALSE(reversed == list);
}

TEST(MarkerList, EmptyAndRestricted)
{
    // An empty list still has its leading zero, so asking for the sum at 0 is valid.
    for (const MarkerList& empty : {MarkerList(), MarkerList(QList<Marker>())}) {
        EXPECT_EQ(empty.nMarkers(), 0);
        EXPECT_EQ(empty.sumAlleles(0), 0);
        EXPECT_EQ(empty.sumHaplotypeBits(0), 0);
        EXPECT_EQ(MarkerList::oriented(empty, true).sumGenotypes(0), 0);
    }

    QList<Marker> markers;
    for (int i = 0; i < 5; ++i)
        markers.append(markerWithAlleles(2 + i % 2, 10 + i));
    const MarkerList list(markers);
    // The end is exclusive, leaving markers 1 and 2 with 3 and 2 alleles. Their sums restart at
    // zero, and 2 + 1 bits make the 3 checked below.
    const MarkerList middle = MarkerList::restrict(list, 1, 3);
    ASSERT_EQ(middle.nMarkers(), 2);
    EXPECT_EQ(middle.marker(0).position(), 11);
    EXPECT_EQ(middle.sumHaplotypeBits(2), 3);
    // An end past the list is cut to its length, which leaves markers 3 and 4.
    const MarkerList tail = MarkerList::restrict(list, 3, 9);
    ASSERT_EQ(tail.nMarkers(), 2);
    EXPECT_EQ(tail.marker(1).position(), 14);
    // Restriction works on the current order.
    const MarkerList reversedHead = MarkerList::restrict(MarkerList::oriented(list, true), 0, 1);
    EXPECT_EQ(reversedHead.marker(0).position(), 14);
}

// Two records of 65535 alleles carry 2 x 2147450880 genotypes: a window of both
// passes what packed int offsets can address and is refused, not wrapped.
TEST(MarkerListDeathTest, WindowWhoseGenotypeTotalPassesIntIsRefused)
{
    // This style runs the test program again for the child instead of continuing from a bare fork,
    // which matters once threads may be running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QList<SampleCall> calls = {{0, 1, true}};
    // The host's replies are queued in the order the reader needs them: samples, the two records,
    // then the end of the data. Control lines are echoed to stderr because that is the stream the
    // death test matches. The total of 4294901760 is reached at the second marker, so the message
    // names wide:20.
    EXPECT_EXIT(
        {
            TestHost host;
            host.echoControlToStderr(true);
            host.reply(samplesPayload({"wideR"}));
            host.reply(recordsPayload({hostRecord("wide", 10, alleleNames(65535), calls),
                                       hostRecord("wide", 20, alleleNames(65535), calls)}));
            host.reply(noMoreRecords());
            StreamRefDataReader reader(host.port(), host.control(), "r.vcf");
            reader.advanceWindow(10);
        },
        testing::ExitedWithCode(1),
        "\nERROR\tA window's markers up to wide:20 have 4294901760 genotypes in all; "
        "at most 2147483647 fit in one window\n$");

    // One such marker still fits.
    const MarkerList one({markerWithAlleles(65535)});
    // This is 32767 below the largest int, so the limit applies to the window's sum and not to a
    // marker of this size.
    EXPECT_EQ(one.sumGenotypes(1), 2147450880);
}
