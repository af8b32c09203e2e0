/*
 * Checks how allele probabilities of haplotypes are packed into bytes and how a window's results
 * are read for output. HapAlleleProbs turns weights into bytes; WindowOutput takes phased pairs,
 * optionally with such probabilities, or a spliced view, and answers by marker and sample. When
 * probabilities are given, a list of output marker indices ties the pairs' markers to the output:
 * those are answered from the pairs, the rest from the imputed bytes.
 */
#include "tests/impute/io/GenotypeFixtures.h"

#include "impute/io/model/HapAlleleProbs.h"
#include "impute/io/model/SplicedGL.h"
#include "impute/io/model/WindowOutput.h"

#include <QVariant>
#include <cmath>
#include <gtest/gtest.h>

namespace {

HapAlleleProbs probsFor(int nAlleles, const QVector<float>& weights, int haplotype = 0)
{
    return HapAlleleProbs(MarkerList({markerWithAlleles(nAlleles)}), makeSamples("hap", 1), haplotype,
                          weights);
}

}  // namespace

// Weights are scaled to sum to 1 and stored as one signed byte per allele except the last. The
// expected values fit min(floor(256 * p), 255) - 128 for storing and (byte + 128.5) / 256 for
// reading. For 0.3 that is 76 - 128 = -52, then 76.5 / 256 = 0.298828125. The last allele gets the
// remainder, 1 - 2 * 0.298828125 = 0.40234375, which here wins the call. A single allele needs no
// byte.
TEST(HapAlleleProbs, ByteCodingAndReading)
{
    struct Case {
        QVector<float> weights;
        QList<int> bytes;
        QList<float> probs;  // per allele, last included
        int call;
    };
    const QList<Case> cases = {
        {{1, 1}, {0}, {0.501953125f, 0.498046875f}, 0},
        {{1, 0}, {127}, {0.998046875f, 0.001953125f}, 0},
        {{0, 1}, {-128}, {0.001953125f, 0.998046875f}, 1},
        {{2, 1, 1}, {0, -64}, {0.501953125f, 0.251953125f, 0.24609375f}, 0},
        {{0.3f, 0.3f, 0.4f}, {-52, -52}, {0.298828125f, 0.298828125f, 0.40234375f}, 2},
        {{1, 3, 1}, {-77, 25}, {0.201171875f, 0.599609375f, 0.19921875f}, 1},
        {{0, 0, 0, 1}, {-128, -128, -128}, {0.001953125f, 0.001953125f, 0.001953125f, 0.994140625f}, 3},
        {{5}, {}, {1.0f}, 0},
        // Weights summing to 0: no NaN; every byte -128, the call is the last allele.
        {{0, 0}, {-128}, {0.001953125f, 0.998046875f}, 1},
        {{0, 0, 0}, {-128, -128}, {0.001953125f, 0.001953125f, 0.99609375f}, 2},
    };
    for (const Case& c : cases) {
        const HapAlleleProbs probs = probsFor(c.weights.size(), c.weights);
        ASSERT_EQ(probs.probabilities().size(), c.bytes.size());
        // The cast fixes the sign, as plain char is unsigned on some platforms.
        for (int i = 0; i < c.bytes.size(); ++i)
            EXPECT_EQ(qint8(probs.probabilities().at(i)), c.bytes[i]) << c.weights[0] << " byte " << i;
        for (int a = 0; a < c.probs.size(); ++a) {
            EXPECT_FALSE(std::isnan(probs.alleleProb(0, a)));
            EXPECT_FLOAT_EQ(probs.alleleProb(0, a), c.probs[a]) << c.weights[0] << " allele " << a;
        }
        EXPECT_FLOAT_EQ(probs.lastAlleleProb(0), c.probs.last());
        EXPECT_EQ(probs.mostProbableAllele(0), c.call) << c.weights[0];
    }
}

TEST(HapAlleleProbs, OffsetsAcrossMarkers)
{
    // The weights take 2 + 1 + 3 = 6 entries, the stored bytes 1 + 0 + 2 = 3. The one-allele
    // marker in the middle uses a weight but no byte, so an offset counted by marker or by allele
    // would misplace the third marker.
    const MarkerList markers({markerWithAlleles(2, 1), markerWithAlleles(1, 2), markerWithAlleles(3, 3)});
    const HapAlleleProbs probs(markers, makeSamples("hapm", 1), 3, {0, 1, 7, 0, 0, 1});
    EXPECT_EQ(probs.probabilities().size(), 3);
    EXPECT_EQ(probs.haplotype(), 3);
    EXPECT_EQ(probs.mostProbableAllele(0), 1);
    EXPECT_EQ(probs.alleleProb(1, 0), 1.0f);
    EXPECT_EQ(probs.mostProbableAllele(1), 0);
    EXPECT_EQ(probs.mostProbableAllele(2), 2);
    EXPECT_FLOAT_EQ(probs.alleleProb(2, 0), 0.001953125f);

    // The name is looked up before QVariant::fromValue, which could register the type itself and
    // hide a missing registration.
    EXPECT_NE(QMetaType::type("QList<HapAlleleProbs>"), int(QMetaType::UnknownType));
    const QVariant variant = QVariant::fromValue(QList<HapAlleleProbs>{probs});
    EXPECT_EQ(variant.value<QList<HapAlleleProbs>>().first().haplotype(), 3);
}

TEST(WindowOutput, PhasedWindow)
{
    const SampleSet samples = makeSamples("wout", 2);
    const MarkerList markers({markerWithAlleles(2, 1), markerWithAlleles(3, 2)});
    // The pairs arrive with sample 1 first, while the output is asked by sample position, so
    // allele1(1, 1) must find the 2 in the first pair listed.
    const SampleHapPairs pairs(samples,
                               {HapPair(markers, samples, 1, {1, 2}, {0, 0}),
                                HapPair(markers, samples, 0, {0, 1}, {1, 1})},
                               false);
    const WindowOutput output(pairs);
    // Without imputed data each output marker is its own target marker.
    EXPECT_EQ(output.targetMarker(), QVector<int>({0, 1}));
    EXPECT_TRUE(output.markers() == markers);
    EXPECT_TRUE(output.samples() == samples);
    EXPECT_TRUE(output.haplotypeProbs().isEmpty());
    EXPECT_EQ(output.allele1(1, 1), 2);
    EXPECT_EQ(output.allele2(0, 0), 1);
    EXPECT_EQ(output.alleleProb1(1, 1, 2), 1.0f);
    EXPECT_EQ(output.alleleProb1(1, 1, 1), 0.0f);
    EXPECT_EQ(output.alleleProb2(0, 0, 1), 1.0f);

    // An already phased window is output from its view; a missing allele
    // has probability 0 for every allele and is called -1.
    TargRecord record(samples);
    ASSERT_TRUE(record.fromStreamRecord(streamRecord({"A", "C"}, {{-1, 1, true}, {0, 1, true}})));
    const SplicedGL view(samples, {record});
    const WindowOutput fromView(view);
    EXPECT_EQ(fromView.allele1(0, 0), -1);
    EXPECT_EQ(fromView.alleleProb1(0, 0, 0), 0.0f);
    EXPECT_EQ(fromView.alleleProb1(0, 0, 1), 0.0f);
    EXPECT_EQ(fromView.alleleProb2(0, 0, 1), 1.0f);
    EXPECT_EQ(fromView.allele2(0, 1), 1);
}

// The writer reads all alleles of a marker at once: the same values as one
// by one, for imputed markers of 1, 2 and 3 alleles and a target marker.
TEST(WindowOutput, AllAllelesAtOnceEqualOneByOne)
{
    const SampleSet samples = makeSamples("wall", 2);
    const QList<Marker> list{markerWithAlleles(1, 1), markerWithAlleles(2, 2),
                             markerWithAlleles(3, 3), markerWithAlleles(2, 4)};
    const MarkerList outputMarkers(list);
    const MarkerList targetMarkers({list[3]});
    const SampleHapPairs pairs(samples,
                               {HapPair(targetMarkers, samples, 0, {1}, {0}),
                                HapPair(targetMarkers, samples, 1, {0}, {1})},
                               false);
    QList<HapAlleleProbs> probs;
    // A haplotype needs 1 + 2 + 3 + 2 = 8 weights, and some of them vary with h so that mixed-up
    // haplotypes would show.
    for (int h = 0; h < 4; ++h)
        probs.append(HapAlleleProbs(outputMarkers, samples, h,
                                    {1, float(h), 0.3f, 0.2f, 0.1f + h, 0.5f, 0.25f, 0.75f}));
    const WindowOutput output(pairs, probs, {3});
    for (int m = 0; m < 4; ++m)
        for (int s = 0; s < 2; ++s) {
            const int n = list[m].nAlleles();
            // Room for three alleles, the largest count in list; alleleProbs is asked for n values
            // per array.
            double hap1[3], hap2[3];
            output.alleleProbs(m, s, n, hap1, hap2);
            for (int a = 0; a < n; ++a) {
                // Widening a float to double is exact, so plain equality holds.
                EXPECT_EQ(hap1[a], double(output.alleleProb1(m, s, a))) << m << " " << s << " " << a;
                EXPECT_EQ(hap2[a], double(output.alleleProb2(m, s, a))) << m << " " << s << " " << a;
            }
        }
}

TEST(WindowOutput, ImputedWindow)
{
    const SampleSet samples = makeSamples("wimp", 1);
    QList<Marker> refMarkers;
    for (int m = 0; m < 4; ++m)
        refMarkers.append(markerWithAlleles(2, m + 1));
    const MarkerList outputMarkers(refMarkers);
    const MarkerList targetMarkers({refMarkers[3]});
    const SampleHapPairs pairs(samples, {HapPair(targetMarkers, samples, 0, {1}, {0})}, false);
    // Imputed bytes say allele 0 / allele 1 everywhere, the opposite of the pair.
    const QVector<float> first{0, 1, 0, 1, 0, 1, 0, 1}, second{1, 0, 1, 0, 1, 0, 1, 0};
    // Haplotype 1 comes first here, yet haplotypeProbs must start with haplotype 0.
    const QList<HapAlleleProbs> probs{HapAlleleProbs(outputMarkers, samples, 1, second),
                                      HapAlleleProbs(outputMarkers, samples, 0, first)};
    const WindowOutput output(pairs, probs, {3});
    // Output marker 3 maps to target marker 0; -1 marks the imputed markers.
    EXPECT_EQ(output.targetMarker(), QVector<int>({-1, -1, -1, 0}));
    EXPECT_EQ(output.haplotypeProbs().at(0).haplotype(), 0);
    EXPECT_EQ(output.markers().nMarkers(), 4);
    // Output marker 3 is answered by the pair.
    EXPECT_EQ(output.allele1(3, 0), 1);
    EXPECT_EQ(output.allele2(3, 0), 0);
    // The exact 1 and 0 tell the sources apart: the stored bytes would read back as 0.998046875
    // and 0.001953125.
    EXPECT_EQ(output.alleleProb1(3, 0, 1), 1.0f);
    EXPECT_EQ(output.alleleProb2(3, 0, 1), 0.0f);
    // The others by the imputed probabilities.
    EXPECT_EQ(output.allele1(0, 0), 1);
    EXPECT_EQ(output.allele2(0, 0), 0);
    EXPECT_FLOAT_EQ(output.alleleProb1(2, 0, 1), 0.998046875f);
    EXPECT_FLOAT_EQ(output.alleleProb2(2, 0, 0), 0.998046875f);
}
