#include "impute/engine/schedule/ConsensusPhase.h"
#include "tests/impute/io/GenotypeFixtures.h"

#include <QtGlobal>
#include <gtest/gtest.h>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

namespace {

struct Panel {
    MarkerList markers;
    SampleSet samples = makeSamples("consensus", 4);

    explicit Panel(const QList<int>& nAlleles)
    {
        QList<Marker> list;
        for (int m = 0; m < nAlleles.size(); ++m)
            list.append(markerWithAlleles(nAlleles[m], 200 + m));
        markers = MarkerList(list);
    }
    HapPair pair(int sample, const QList<int>& h1, const QList<int>& h2) const
    {
        return HapPair(markers, samples, sample, h1, h2);
    }
};

// The pairs' consensus as the schedule forms it, through an archive.
QList<HapPair> consensusOf(const QList<HapPair>& pairs, int nThreads = 1)
{
    PairArchive archive;
    archive.append(pairs);
    return consensusPhaseOf(archive, nThreads);
}

QList<int> haplotype(const HapPair& pair, bool second)
{
    QList<int> alleles;
    for (int m = 0; m < pair.markers().nMarkers(); ++m)
        alleles.append(second ? pair.allele2(m) : pair.allele1(m));
    return alleles;
}

}  // namespace

TEST(ConsensusPhase, EmptyInputDrawsNothing)
{
    qsrand(77);
    const int expected = qrand();
    qsrand(77);
    EXPECT_TRUE(consensusOf({}).isEmpty());
    EXPECT_EQ(qrand(), expected);
}

TEST(ConsensusPhase, OnePairPerSampleInAscendingOrderSinglesCopied)
{
    const Panel panel({2, 2, 3});
    const HapPair single = panel.pair(2, {1, 0, 2}, {0, 1, 1});
    const QList<HapPair> result = consensusOf({
        single,
        panel.pair(0, {0, 0, 0}, {1, 1, 1}),
        panel.pair(3, {1, 1, 0}, {1, 1, 0}),
        panel.pair(0, {0, 0, 0}, {1, 1, 1}),
    });
    ASSERT_EQ(result.size(), 3);
    EXPECT_EQ(result[0].sample(), 0);
    EXPECT_EQ(result[1].sample(), 2);
    EXPECT_EQ(result[2].sample(), 3);
    // Copied unchanged, phase and all.
    EXPECT_EQ(result[1].haplotype1(), single.haplotype1());
    EXPECT_EQ(result[1].haplotype2(), single.haplotype2());
    EXPECT_EQ(haplotype(result[0], false), QList<int>({0, 0, 0}));
    EXPECT_EQ(haplotype(result[0], true), QList<int>({1, 1, 1}));
}

TEST(ConsensusPhase, MajorityGenotypeAndFirstCarrierOrientation)
{
    // Marker 0: 0/1 twice against 0/0. Marker 1 (three alleles): 2/0 twice
    // against 1/1, the first carrier holds it as (2, 0).
    const Panel panel({2, 3});
    const QList<HapPair> result = consensusOf({
        panel.pair(1, {0, 1}, {0, 1}),
        panel.pair(1, {1, 2}, {0, 0}),
        panel.pair(1, {0, 0}, {1, 2}),
    });
    ASSERT_EQ(result.size(), 1);
    // Marker 0 takes (1, 0) from the second pair. At marker 1 both carriers
    // keep the larger allele on the haplotype that holds 1 at marker 0.
    EXPECT_EQ(haplotype(result[0], false), QList<int>({1, 2}));
    EXPECT_EQ(haplotype(result[0], true), QList<int>({0, 0}));
}

TEST(ConsensusPhase, OrientationFollowsTheMajorityOfPairs)
{
    const Panel panel({2, 2, 2});
    struct Case {
        QList<QList<int>> secondHet;  // per pair: (haplotype 1, haplotype 2) at marker 2
        QList<int> expected1;
    };
    // Marker 1 is homozygous and leaves the orientation alone.
    const QList<Case> cases = {
        {{{0, 1}, {0, 1}, {1, 0}}, {0, 1, 0}},  // two keep the phase: no flip
        {{{0, 1}, {1, 0}, {1, 0}}, {0, 1, 1}},  // two swap it: flip
        {{{1, 0}, {1, 0}, {1, 0}}, {0, 1, 1}},
    };
    for (const Case& c : cases) {
        QList<HapPair> pairs;
        for (const QList<int>& het : c.secondHet)
            pairs.append(panel.pair(0, {0, 1, het[0]}, {1, 1, het[1]}));
        const QList<HapPair> result = consensusOf(pairs);
        ASSERT_EQ(result.size(), 1);
        EXPECT_EQ(haplotype(result[0], false), c.expected1);
    }
}

TEST(ConsensusPhase, TiesFollowTheSeededDrawsAndRepeat)
{
    // Marker 0: 0/0 against 1/1, a tie of genotype counts broken by the
    // circular start. Markers 1 and 2: heterozygous in both pairs, phase
    // opposite at marker 2, so S = D = 1 and a draw decides.
    const Panel panel({2, 2, 2});
    const QList<HapPair> input = {
        panel.pair(1, {0, 0, 0}, {0, 1, 1}),
        panel.pair(1, {1, 0, 1}, {1, 1, 0}),
    };
    qsrand(2);  // the number of pairs
    const int start0 = qrand() % 3;
    qrand();  // marker 1
    qrand();  // marker 2
    const bool flip = qrand() % 2 == 0;
    const int homozygous = start0 == 0 ? 0 : 1;  // index 0 from start 0, else index 2 (1/1)

    const QList<HapPair> result = consensusOf(input);
    ASSERT_EQ(result.size(), 1);
    EXPECT_EQ(haplotype(result[0], false), QList<int>({homozygous, 0, flip ? 1 : 0}));
    EXPECT_EQ(haplotype(result[0], true), QList<int>({homozygous, 1, flip ? 0 : 1}));

    for (int run = 0; run < 3; ++run) {
        const QList<HapPair> again = consensusOf(input);
        EXPECT_EQ(again[0].haplotype1(), result[0].haplotype1());
        EXPECT_EQ(again[0].haplotype2(), result[0].haplotype2());
    }
}

TEST(ConsensusPhase, ThreadCountChangesNeitherResultNorDraws)
{
    // Many samples with one to six pairs in shuffled order, over markers of
    // two, three and (wider than a byte) 300 alleles, mostly agreeing pairs
    // with random disagreements, so that ties and flips occur.
    for (int wide : {0, 1}) {
        QList<int> nAlleles;
        for (int m = 0; m < 40; ++m)
            nAlleles.append(wide && m == 7 ? 300 : 2 + m % 2);
        Panel panel(nAlleles);
        // More samples than one batch of groups holds.
        panel.samples = makeSamples("consensusMany", 30);
        const int nSamples = panel.samples.size();
        qsrand(11);
        QList<HapPair> input;
        for (int copy = 0; copy < 6; ++copy) {
            for (int s = 0; s < nSamples; ++s) {
                if (copy > 0 && qrand() % 4 == 0)
                    continue;
                QList<int> h1, h2;
                for (int m = 0; m < nAlleles.size(); ++m) {
                    const bool noisy = qrand() % 3 == 0;
                    h1.append(noisy ? qrand() % nAlleles[m] : (s + m) % nAlleles[m]);
                    h2.append(noisy ? qrand() % nAlleles[m] : (s * m) % nAlleles[m]);
                }
                input.append(panel.pair(s, h1, h2));
            }
        }
        const QList<HapPair> one = consensusOf(input, 1);
        const int nextAfterOne = qrand();
        const QList<HapPair> four = consensusOf(input, 4);
        EXPECT_EQ(qrand(), nextAfterOne);
        ASSERT_EQ(four.size(), one.size());
        for (int i = 0; i < one.size(); ++i) {
            EXPECT_EQ(four[i].sample(), one[i].sample());
            EXPECT_EQ(four[i].haplotype1(), one[i].haplotype1()) << "sample " << i;
            EXPECT_EQ(four[i].haplotype2(), one[i].haplotype2()) << "sample " << i;
        }
    }
}

TEST(ConsensusPhase, GroupsOfMoreThanSixtyFourPairsCountEveryPair)
{
    // 70 pairs of one sample. Marker 1 keeps the phase of marker 0 in pairs
    // 0..33 and switches it in 34..69, so 36 against 34 says flip; marker 2
    // is 0/0 in pairs 0..33 and 1/1 in 34..69, so 1/1 wins. Pairs 64..69
    // decide both.
    Panel panel({2, 2, 2});
    QList<HapPair> input;
    for (int i = 0; i < 70; ++i) {
        const bool late = i >= 34;
        input.append(panel.pair(0, {1, late ? 0 : 1, late ? 1 : 0}, {0, late ? 1 : 0, late ? 1 : 0}));
    }
    const QList<HapPair> result = consensusOf(input);
    ASSERT_EQ(result.size(), 1);
    EXPECT_EQ(haplotype(result[0], false), QList<int>({1, 0, 1}));
    EXPECT_EQ(haplotype(result[0], true), QList<int>({0, 1, 1}));
}

QT_WARNING_POP
