/*
 * Checks how a window of reference and target haplotypes is turned into the tables that imputation
 * runs on. The tests lay out small windows by hand, build an LSImputeData from them, mostly
 * through the Built fixture, and compare clusters, error and switch probabilities, marker weights
 * and segments with values worked out from the positions. Others check sequence codes and
 * RefHapSegment groups, which settle which haplotypes count as identical. Two tests go on to run
 * LSImputeHmm, once on refused data and once where 16-bit codes would merge different haplotypes.
 */
#include "impute/engine/imputation/LSImputeData.h"
#include "impute/engine/imputation/LSImputeHmm.h"
#include "impute/engine/imputation/RefHapSegment.h"
#include "impute/io/model/WindowData.h"
#include "impute/io/streams/ImputeOpts.h"

#include "tests/impute/engine/imputation/LSImputeWindow.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lsimpute_test;

// Width is measured from the first marker of a cluster, not from the previous marker: 0.005001 is
// just 0.000002 past its neighbour, but more than 0.005 past the cluster start, so it opens a new
// cluster.
TEST(LSImputeData, ClustersSpanAtMostTheClusterWidth)
{
    // Scaled offsets 0, 0.002, 0.004999, 0.005001, 0.02 form {0,1,2}, {3}, {4}.
    const std::vector<int> positions{1000000, 1002000, 1004999, 1005001, 1020000};
    const Matrix ref(5, std::vector<int>{0, 1});
    const Window w = windowOf(positions, ref, {0, 1, 2, 3, 4}, Matrix(5, std::vector<int>{0, 1}));
    const LSImputeData data = Built(w).data();
    ASSERT_EQ(data.nClusters(), 3);
    // Cluster ends are exclusive indices into the target markers.
    EXPECT_EQ(data.clusterEnd(0), 3);
    EXPECT_EQ(data.clusterEnd(1), 4);
    EXPECT_EQ(data.clusterEnd(2), 5);
    EXPECT_EQ(data.clusterErr(0), 3 * 0.0001f);
    EXPECT_EQ(data.clusterErr(1), 0.0001f);
    // The first cluster has no predecessor to switch from.
    EXPECT_EQ(data.clusterSwitch(0), 0.0f);
}

TEST(LSImputeData, MismatchProbabilityIsCappedAtOneHalf)
{
    // All six markers lie within 500 bp, 0.0005 when scaled, so they share one cluster, and 6 x
    // 0.1 = 0.6 would exceed the cap.
    const std::vector<int> positions{1000, 1100, 1200, 1300, 1400, 1500};
    const Window w = windowOf(positions, Matrix(6, std::vector<int>{0, 1}), {0, 1, 2, 3, 4, 5},
                              Matrix(6, std::vector<int>{1, 0}));
    const LSImputeData data = Built(w).data(0.005f, 1000000.0f, 0.1f);
    ASSERT_EQ(data.nClusters(), 1);
    EXPECT_EQ(data.clusterErr(0), 0.5f);
}

TEST(LSImputeData, SwitchProbabilityFollowsClusterMidpoints)
{
    // Midpoints 10000 bp apart, ne 1e6, H = 2000: 1 - exp(-0.2).
    const std::vector<int> positions{100000, 102000, 110000, 112000};
    // The haplotype count enters the result: midpoints 101000 and 111000 are 0.01 apart when
    // scaled, and 0.04 x 1e6 x 0.01 / 2000 = 0.2.
    Matrix ref(4, std::vector<int>(2000, 0));
    ref[1][7] = 1;
    const Window w = windowOf(positions, ref, {0, 1, 2, 3}, Matrix(4, std::vector<int>{0, 0}));
    const LSImputeData data = Built(w).data();
    ASSERT_EQ(data.nClusters(), 2);
    EXPECT_EQ(data.clusterSwitch(1), -expm1f(-0.2f));
    EXPECT_NEAR(data.clusterSwitch(1), 0.18127f, 1e-5);
}

TEST(LSImputeData, WeightsInterpolateBetweenClusters)
{
    // Clusters at reference markers 1 and 5; markers 2..4 lie between them.
    std::vector<int> positions;
    for (int j = 0; j < 7; ++j)
        positions.push_back(10000 * (j + 1));
    const Window w = windowOf(positions, Matrix(7, std::vector<int>{0, 1}), {1, 5},
                              Matrix(2, std::vector<int>{0, 1}));
    const LSImputeData data = Built(w).data();
    ASSERT_EQ(data.nClusters(), 2);
    // A weight is the share of the left-hand cluster, by distance to the right-hand one: marker 2
    // gets (60000 - 30000) / 40000 = 0.75. Markers outside the two clusters, and the last cluster
    // itself, get 0.
    const QVector<float> expected{0.0f, 1.0f, 0.75f, 0.5f, 0.25f, 0.0f, 0.0f};
    EXPECT_EQ(data.markerWeights(), expected);
    const RefHapSegments& segments = data.segments();
    ASSERT_EQ(segments.nSegments(), 3);
    // Neighbouring segments overlap on the markers of the cluster between them: segment 1 runs
    // from the first marker of cluster 0 through the last marker of cluster 1, with an exclusive
    // end.
    EXPECT_EQ(segments.start(0), 0);
    EXPECT_EQ(segments.end(0), 2);
    EXPECT_EQ(segments.start(1), 1);
    EXPECT_EQ(segments.end(1), 6);
    EXPECT_EQ(segments.start(2), 5);
    EXPECT_EQ(segments.end(2), 7);
}

TEST(LSImputeData, OneClusterHasTwoSegmentsAndNoWeights)
{
    // The typed markers at 2000 and 3000 form the cluster. Both segments contain it, one reaching
    // back to the window start and the other on to its end.
    const std::vector<int> positions{1000, 2000, 3000, 4000};
    const Window w = windowOf(positions, Matrix(4, std::vector<int>{0, 1}), {1, 2},
                              Matrix(2, std::vector<int>{0, 1}));
    const LSImputeData data = Built(w).data();
    ASSERT_EQ(data.nClusters(), 1);
    ASSERT_EQ(data.segments().nSegments(), 2);
    EXPECT_EQ(data.segments().start(0), 0);
    EXPECT_EQ(data.segments().end(0), 3);
    EXPECT_EQ(data.segments().start(1), 1);
    EXPECT_EQ(data.segments().end(1), 4);
    // Weight 1 needs a following cluster to interpolate towards, so even the cluster's own markers
    // have 0 here.
    EXPECT_EQ(data.markerWeights(), QVector<float>(4, 0.0f));
}

TEST(LSImputeData, WindowWithoutTargetMarkersIsRefused)
{
    // This window is valid and supplies just the reference panel; the empty target data is passed
    // to the constructor below.
    Window w = windowOf({1000, 2000}, Matrix(2, std::vector<int>{0, 1}), {0},
                        Matrix(1, std::vector<int>{0, 1}));
    Built built(w);
    const SampleHapPairs noMarkers;
    QString error;
    const LSImputeData data(built.panel, noMarkers, QList<int>(), noMarkers, 0.005f, 1e6f, 1e-4f,
                            1e-6, &error);
    EXPECT_FALSE(data.isValid());
    EXPECT_FALSE(error.isEmpty());
    // A model over refused data must still answer, with a result that has no markers.
    LSImputeHmm hmm(data, true);
    EXPECT_EQ(hmm.impute(0).markers().nMarkers(), 0);
}

TEST(LSImputeData, SequenceCodesAreEqualExactlyForEqualSequences)
{
    // One cluster over two biallelic and one tri-allelic marker; sequences
    // 002 < 012 < 100 < 112, the last only in a target haplotype.
    const std::vector<int> positions{1000, 1100, 1200};
    Window w;
    w.positions = positions;
    w.nAlleles = {2, 2, 3};
    w.ref = {{0, 0, 0, 1}, {1, 0, 1, 0}, {2, 2, 2, 0}};
    w.targetToRef = {0, 1, 2};
    w.target = {{0, 1}, {0, 1}, {2, 2}};
    const LSImputeData data = Built(w).data();
    ASSERT_EQ(data.nClusters(), 1);
    ASSERT_FALSE(data.wideCodes());
    // Codes are ranks in the sorted order, shared by reference and target: haplotypes 0 to 3 read
    // 012, 002, 012 and 100. Target 112 therefore gets 3, a code that no reference haplotype has.
    EXPECT_EQ(data.refSeq(0), (QVector<quint16>{1, 0, 1, 2}));
    EXPECT_EQ(data.targSeq(0), (QVector<quint16>{0, 3}));
}

TEST(LSImputeData, MoreThan65536SequencesKeepDistinctCodes)
{
    // 70000 reference haplotypes over 17 markers, each carrying its own index
    // in binary; 16-bit codes would make haplotypes h and h - 65536 equal.
    const int H = 70000;
    const int typed = 17;
    Window w;
    for (int j = 0; j <= typed; ++j)
        w.positions.push_back(1000 + 10 * j);
    w.nAlleles.assign(typed + 1, 2);
    w.ref.assign(typed + 1, std::vector<int>(H, 0));
    // The highest bit goes to marker 0. Seventeen bits reach 131071, so all 70000 sequences
    // differ.
    for (int j = 0; j < typed; ++j)
        for (int h = 0; h < H; ++h)
            w.ref[j][h] = (h >> (typed - 1 - j)) & 1;
    w.ref[typed][H - 1] = 1; // untyped marker: only the last haplotype carries allele 1
    // Target haplotype 0 copies reference 69999 and target haplotype 1 copies 4463, which is 69999
    // - 65536.
    for (int j = 0; j < typed; ++j) {
        w.targetToRef.push_back(j);
        w.target.push_back({w.ref[j][H - 1], w.ref[j][H - 1 - 65536]});
    }
    // With 17 x 1e-8 as cluster error, the 69999 mismatching haplotypes together weigh about 0.012
    // against the one match, so the copied haplotype decides the imputed allele.
    const LSImputeData data = Built(w).data(0.005f, 1000000.0f, 1e-8f);
    ASSERT_TRUE(data.wideCodes());
    EXPECT_EQ(data.wideTargSeq(0)[0], data.wideRefSeq(0)[H - 1]);
    EXPECT_NE(data.wideTargSeq(0)[0], data.wideRefSeq(0)[H - 1 - 65536]);
    EXPECT_EQ(data.wideTargSeq(0)[1], data.wideRefSeq(0)[H - 1 - 65536]);
    LSImputeHmm hmm(data, false);
    EXPECT_GT(hmm.impute(0).alleleProb(typed, 1), 0.9f);
    EXPECT_LT(hmm.impute(1).alleleProb(typed, 1), 0.1f);
}

TEST(RefHapSegment, GroupsIdenticalHaplotypesWithLowestIndexRepresentative)
{
    // Over markers 1..2: h0 = 00, h1 = 11, h2 = 00, h3 = 10; marker 0 is outside.
    const Window w = windowOf({1000, 2000, 3000}, {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 1, 0, 0}}, {0},
                              Matrix(1, std::vector<int>{0, 0}));
    const Built built(w);
    const RefHapSegment segment(built.panel, 1, 3);
    // Groups are numbered in order of first appearance, so haplotype 3 opens group 2.
    EXPECT_EQ(segment.groupList(), (QVector<int>{0, 1, 0, 2}));
    ASSERT_EQ(segment.nGroups(), 3);
    EXPECT_EQ(segment.representativeOf(0), 0);
    EXPECT_EQ(segment.representativeOf(1), 1);
    EXPECT_EQ(segment.representativeOf(2), 3);
    // The arguments are a marker offset from the segment start and a group: offset 1 is marker 2,
    // where haplotype 3 has allele 0.
    EXPECT_EQ(segment.allele(1, 2), 0);
    EXPECT_EQ(segment.allele(0, 2), 1);

    // On an empty marker range no haplotypes can differ, so they form a single group.
    EXPECT_EQ(RefHapSegment(built.panel, 0, 0).nGroups(), 1);
    const Window flat = windowOf({1000}, {{1, 1, 1, 1}}, {0}, Matrix(1, std::vector<int>{0, 0}));
    const RefHapSegment one(Built(flat).panel, 0, 1);
    EXPECT_EQ(one.nGroups(), 1);
    EXPECT_EQ(one.representativeOf(0), 0);
}


TEST(LSImputeData, ReadsTheWindowAndTheOptions)
{
    const std::vector<int> positions{1000, 1100, 1200, 1300, 1400, 1500};
    const Window w = windowOf(positions, Matrix(6, std::vector<int>{0, 1}), {0, 2, 3, 5},
                              Matrix(4, std::vector<int>{1, 0}));
    const Built built(w);
    WindowData window(nullptr);
    window.refPairs = built.panel;
    window.refPairsOnTarget = built.refOnTarget;
    window.markerIndices = built.targetToRef;
    ImputeOpts opts;
    QString error;
    ASSERT_TRUE(opts.parse({"imputeworker", "--ipcport=1", "--err=0.2", "ref.vcf", "target.vcf"},
                           &error));
    const LSImputeData data(opts, window, built.targetView, 1e-6, &error);
    ASSERT_TRUE(data.isValid()) << error.toStdString();
    ASSERT_EQ(data.nClusters(), 1);
    EXPECT_EQ(data.clusterErr(0), 0.5f); // 4 markers x 0.2, capped
    // The cluster spans reference markers 0 to 5, so both segments cover the whole window.
    EXPECT_EQ(data.segments().start(1), 0);
    EXPECT_EQ(data.segments().end(0), 6);
    EXPECT_EQ(data.refSeq(0), (QVector<quint16>{0, 1}));
    // Target haplotype 0 carries allele 1 throughout, like reference haplotype 1, and so shares
    // its code.
    EXPECT_EQ(data.targSeq(0), (QVector<quint16>{1, 0}));
}
