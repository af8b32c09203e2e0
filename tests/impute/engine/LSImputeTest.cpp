/*
 * Checks haplotype imputation at three depths: the prepared window data, the grouping of identical
 * reference haplotypes, and the allele probabilities that come out. Tests describe a small Window
 * as plain integer matrices, Built turns it into the panel and haplotype containers, and
 * Built::data() makes the LSImputeData that an LSImputeHmm runs on. Hand-worked values cover
 * clusters, weights, segments and sequence codes, while bruteForce() recomputes random windows
 * straight from the matrices, without those containers, for comparison. Haplotypes are consumed in
 * pairs, so matrix rows need an even number of columns.
 */
#include "impute/engine/HapSequenceCoder.h"
#include "impute/engine/LSImputeData.h"
#include "impute/engine/LSImputeHmm.h"
#include "impute/engine/RefHapSegment.h"
#include "impute/io/HapPair.h"
#include "impute/io/MarkerList.h"
#include "impute/io/RefHapPairs.h"
#include "impute/io/RefRecord.h"
#include "impute/io/SampleHapPairs.h"
#include "impute/io/SampleSet.h"
#include "impute/io/StreamRecord.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <vector>

namespace {

using Matrix = std::vector<std::vector<int>>; // [marker][haplotype]

// A window as the imputation sees it: a reference panel over all reference
// markers and phased target haplotypes on the typed subset of them.
struct Window
{
    std::vector<int> positions;    // per reference marker
    std::vector<int> nAlleles;     // per reference marker
    Matrix ref;                    // [reference marker][reference haplotype]
    // Ascending reference marker indexes; row i of `target` holds the alleles at reference marker
    // targetToRef[i]. Clustering measures distance from earlier entries, so the order matters.
    std::vector<int> targetToRef;  // per target marker
    Matrix target;                 // [target marker][target haplotype]
};

SampleSet samplesOf(int n)
{
    SampleSet set;
    for (int s = 0; s < n; ++s)
        set.add(s);
    return set;
}

// Turns [marker][haplotype] rows into one HapPair per sample: sample s takes columns 2s and 2s +
// 1, so sample 3 holds haplotypes 6 and 7. The rows must be in the order of `markers`.
QList<HapPair> pairsOf(const MarkerList& markers, const SampleSet& samples, const Matrix& alleles)
{
    QList<HapPair> pairs;
    for (int s = 0; s < samples.size(); ++s) {
        QList<int> a1, a2;
        for (const std::vector<int>& row : alleles) {
            a1.append(row[2 * s]);
            a2.append(row[2 * s + 1]);
        }
        pairs.append(HapPair(markers, samples, s, a1, a2));
    }
    return pairs;
}

// The containers built from a Window, as the window set-up would hand them over.
struct Built
{
    RefHapPairs panel;
    SampleHapPairs refOnTarget;
    SampleHapPairs targetView;
    QList<int> targetToRef;

    // Needs at least one reference and one target marker, because the haplotype counts are read
    // from the first row of each matrix. The typed markers are taken from the panel's own records,
    // so position and alleles agree between the panel and both typed views.
    explicit Built(const Window& w)
    {
        const int H = int(w.ref.front().size());
        const SampleSet refSamples = samplesOf(H / 2);
        QList<RefRecord> records;
        for (size_t j = 0; j < w.positions.size(); ++j) {
            StreamRecord s;
            s.chrom = "1";
            s.pos = w.positions[j];
            // The literal offers four bases, so a marker can have at most four alleles here; index
            // 4 would pick up the terminating zero.
            for (int a = 0; a < w.nAlleles[j]; ++a)
                s.alleles.append(QByteArray(1, "ACGT"[a]));
            for (int h = 0; h < H; h += 2) {
                s.allele1.append(w.ref[j][h]);
                s.allele2.append(w.ref[j][h + 1]);
                s.phased.append(true);
            }
            RefRecord record(refSamples);
            // A fatal ASSERT returns from the enclosing function without a value, which a
            // constructor does not allow, so a failure is only recorded and building goes on.
            EXPECT_TRUE(record.fromStreamRecord(s));
            records.append(record);
        }
        panel = RefHapPairs(refSamples, records);
        QList<Marker> typed;
        Matrix refTyped;
        for (int j : w.targetToRef) {
            typed.append(records[j]);
            refTyped.push_back(w.ref[j]);
            targetToRef.append(j);
        }
        const MarkerList targetMarkers(typed);
        refOnTarget = SampleHapPairs(refSamples, pairsOf(targetMarkers, refSamples, refTyped), false);
        const SampleSet targSamples = samplesOf(int(w.target.front().size()) / 2);
        targetView = SampleHapPairs(targSamples, pairsOf(targetMarkers, targSamples, w.target), false);
    }

    LSImputeData data(float cluster = 0.005f, float ne = 1000000.0f, float err = 0.0001f) const
    {
        QString error;
        // The factor 1e-6 turns base pairs into map units, so the default cluster width of 0.005
        // is 5000 bp. Most tests call this on a temporary Built and use the result after the
        // containers here are gone.
        LSImputeData d(panel, refOnTarget, targetToRef, targetView, cluster, ne, err, 1e-6, &error);
        EXPECT_TRUE(d.isValid()) << error.toStdString();
        return d;
    }
};

// Biallelic window: all reference markers typed unless `typed` says otherwise.
Window windowOf(const std::vector<int>& positions, const Matrix& ref, const std::vector<int>& typed,
                const Matrix& target)
{
    Window w;
    w.positions = positions;
    w.nAlleles.assign(positions.size(), 2);
    w.ref = ref;
    w.targetToRef = typed;
    w.target = target;
    return w;
}

// Plain haplotype-copying model in double precision, one state per reference
// haplotype: clusters, forward-backward, then each reference marker takes the
// copied haplotypes' alleles, interpolated between clusters. Groups of
// identical haplotypes on a segment whose probability stays below
// min(1/groups, 0.005) are left out, as the model does.
std::vector<std::vector<double>> bruteForce(const Window& w, int hap, double cluster, double ne,
                                            double err)
{
    // Must equal the position scale that Built::data() passes, or the two models would cluster and
    // switch differently.
    const double scale = 1e-6;
    const int H = int(w.ref.front().size());
    const int R = int(w.positions.size());
    const int N = int(w.targetToRef.size());
    // A cluster is measured from its first marker, not from the previous one. With width 0.005,
    // offsets 0, 0.004 and 0.008 give {0, 1} and {2}, although the last two are only 0.004 apart.
    std::vector<int> starts{0};
    for (int i = 1; i < N; ++i) {
        if (w.positions[w.targetToRef[i]] * scale - w.positions[w.targetToRef[starts.back()]] * scale
            > cluster)
            starts.push_back(i);
    }
    const int n = int(starts.size());
    // endOf() is an exclusive index into the target markers, while first() and last() are
    // inclusive reference marker indexes. Mixing the two only goes unnoticed when every marker is
    // typed.
    auto endOf = [&](int c) { return c + 1 < n ? starts[c + 1] : N; };
    auto first = [&](int c) { return w.targetToRef[starts[c]]; };
    auto last = [&](int c) { return w.targetToRef[endOf(c) - 1]; };

    std::vector<std::vector<double>> emit(n, std::vector<double>(H));
    std::vector<double> sw(n, 0.0);
    for (int c = 0; c < n; ++c) {
        // The mismatch probability grows with the number of typed markers in the cluster: three
        // markers at 0.05 give 0.15. The cap at 0.5 keeps a match from ever scoring below a
        // mismatch.
        const double e = std::min((endOf(c) - starts[c]) * err, 0.5);
        for (int i = 0; i < H; ++i) {
            // The cluster is compared as a whole, so one differing allele costs as much as
            // several.
            bool same = true;
            for (int t = starts[c]; t < endOf(c); ++t)
                same = same && w.ref[w.targetToRef[t]][i] == w.target[t][hap];
            emit[c][i] = same ? 1 - e : e;
        }
        if (c > 0) {
            // Starting the sum with 0LL makes it 64-bit, so adding two large positions cannot
            // overflow an int. The integer division drops a half base pair.
            const long long mid = (0LL + w.positions[first(c)] + w.positions[last(c)]) / 2;
            const long long prev = (0LL + w.positions[first(c - 1)] + w.positions[last(c - 1)]) / 2;
            // The floor keeps the switch probability above zero when two midpoints coincide. As an
            // example of the formula below, ne = 1e6, d = 0.0001 and H = 8 give 1 - exp(-0.5),
            // about 0.39.
            const double d = std::max(std::fabs((mid - prev) * scale), 1e-7);
            sw[c] = 1 - std::exp(-0.04 * ne * d / H);
        }
    }
    std::vector<std::vector<double>> fw(n, std::vector<double>(H)), bw(n, std::vector<double>(H, 1.0));
    for (int c = 0; c < n; ++c) {
        // Dividing by the previous column's sum keeps the forward values from shrinking cluster
        // after cluster. The first cluster starts from 1.0 instead of 1 / H; that constant factor
        // disappears when the posteriors are normalised.
        double prevSum = 0;
        if (c > 0)
            for (double v : fw[c - 1])
                prevSum += v;
        for (int i = 0; i < H; ++i)
            fw[c][i] = emit[c][i]
                       * (c == 0 ? 1.0 : (1 - sw[c]) * fw[c - 1][i] / prevSum + sw[c] / H);
    }
    // Runs from the second-last cluster down, because each column needs the one to its right; the
    // last column keeps its initial ones. The switch term is the same for every haplotype, so its
    // sum is taken once per cluster.
    for (int c = n - 2; c >= 0; --c) {
        double total = 0;
        for (int i = 0; i < H; ++i)
            total += emit[c + 1][i] * bw[c + 1][i];
        for (int i = 0; i < H; ++i)
            bw[c][i] = (1 - sw[c + 1]) * emit[c + 1][i] * bw[c + 1][i] + sw[c + 1] * total / H;
    }
    std::vector<std::vector<double>> post(n, std::vector<double>(H));
    for (int c = 0; c < n; ++c) {
        double total = 0;
        for (int i = 0; i < H; ++i)
            total += post[c][i] = fw[c][i] * bw[c][i];
        for (double& v : post[c])
            v /= total;
    }
    // Segments between clusters and their groups of identical haplotypes.
    std::vector<int> segStart(n + 1), segEnd(n + 1);
    // n clusters give n + 1 segments, and neighbouring segments share the cluster between them.
    // For clusters at markers 1 and 5 of 7 the half-open ranges are [0, 2), [1, 6) and [5, 7).
    for (int k = 0; k <= n; ++k) {
        segStart[k] = k == 0 ? 0 : first(k - 1);
        segEnd[k] = k == n ? R : last(k) + 1;
    }
    auto groupsOf = [&](int k) {
        std::map<std::vector<int>, int> ids;
        std::vector<int> group(H);
        for (int i = 0; i < H; ++i) {
            std::vector<int> seq;
            for (int j = segStart[k]; j < segEnd[k]; ++j)
                seq.push_back(w.ref[j][i]);
            // The size is read before emplace() inserts, so a new sequence gets the next free
            // number, while a known one keeps its old number. Groups are thus numbered by first
            // occurrence.
            group[i] = ids.emplace(seq, int(ids.size())).first->second;
        }
        return std::make_pair(group, int(ids.size()));
    };
    std::vector<std::vector<double>> probs(R);
    for (int j = 0; j < R; ++j)
        probs[j].assign(w.nAlleles[j], 0.0);
    // Adds w*pA + (1-w)*pB per haplotype, for groups passing the threshold.
    auto feed = [&](int k, int j, int ca, int cb, double wt) {
        auto [group, nGroups] = groupsOf(k);
        // The 1 / nGroups part only takes over above 200 groups. It guarantees that something is
        // kept: the most probable group holds at least the average share.
        const double minProb = std::min(1.0 / nGroups, 0.005);
        std::vector<double> pa(nGroups, 0.0), pb(nGroups, 0.0);
        for (int i = 0; i < H; ++i) {
            pa[group[i]] += post[ca][i];
            pb[group[i]] += post[cb][i];
        }
        for (int i = 0; i < H; ++i) {
            const int g = group[i];
            // Between two clusters a group stays if it reaches the limit at either end, and then
            // it contributes with both posteriors, even the one below the limit.
            const bool keep = ca == cb ? pa[g] >= minProb : (pa[g] >= minProb || pb[g] >= minProb);
            if (keep)
                probs[j][w.ref[j][i]] += wt * post[ca][i] + (1 - wt) * post[cb][i];
        }
    };
    // Cumulative map position with a minimum step per marker, so the gap between two clusters,
    // which is a divisor further down, is never zero.
    std::vector<double> map(R, 0.0);
    for (int j = 1; j < R; ++j)
        map[j] = map[j - 1] + std::max(std::fabs((w.positions[j] - w.positions[j - 1]) * scale), 1e-7);
    for (int j = 0; j < R; ++j) {
        // Markers before the first cluster and from the start of the last one onwards have a
        // cluster on one side only, so they take its posterior with no interpolation.
        if (j < first(0)) {
            feed(0, j, 0, 0, 1.0);
        } else if (j >= first(n - 1)) {
            feed(n, j, n - 1, n - 1, 1.0);
        } else {
            // Finds the cluster with first(c) <= j < first(c + 1). The search ends because j lies
            // before the start of the last cluster.
            int c = 0;
            while (first(c + 1) <= j)
                ++c;
            // Untyped markers inside a cluster's span also take its posterior unchanged. Beyond
            // it, the left cluster's weight falls linearly with map distance: with clusters at
            // markers 1 and 5 and even spacing, marker 2 gets 3/4.
            if (j <= last(c))
                feed(c + 1, j, c, c, 1.0);
            else
                feed(c + 1, j, c, c + 1,
                     (map[first(c + 1)] - map[j]) / (map[first(c + 1)] - map[last(c)]));
        }
        // Left-out groups take their probability with them, so the rest has to be scaled back to a
        // sum of 1.
        double total = 0;
        for (double v : probs[j])
            total += v;
        for (double& v : probs[j])
            v /= total;
    }
    return probs;
}

// A random window: haplotypes copied from a few founders with switches and
// mutations, markers at random spacing, some of them multi-allelic.
Window randomWindow(unsigned seed, int H, int T, int R, double typedShare)
{
    // The standard fixes the output of mt19937 but not that of the distributions, so plain
    // remainders keep a seed's window the same on every library. Adding or reordering draws
    // changes all the windows.
    std::mt19937 rng(seed);
    Window w;
    int pos = 100000;
    for (int j = 0; j < R; ++j) {
        // Steps of 200 to 6199 bp lie on both sides of the 5000 bp cluster width, so clusters of
        // one and of several markers can both arise. The positions strictly increase.
        pos += 200 + int(rng() % 6000);
        w.positions.push_back(pos);
        w.nAlleles.push_back(rng() % 5 == 0 ? 3 : 2);
    }
    const int F = 4;
    Matrix founders(R, std::vector<int>(F));
    for (int j = 0; j < R; ++j)
        for (int f = 0; f < F; ++f)
            founders[j][f] = int(rng() % w.nAlleles[j]);
    auto mosaic = [&](int count) {
        Matrix m(R, std::vector<int>(count));
        for (int h = 0; h < count; ++h) {
            int f = int(rng() % F);
            for (int j = 0; j < R; ++j) {
                // About one marker in eight redraws the founder, which may pick the same one
                // again; about one allele in twenty is drawn at random instead of copied.
                if (rng() % 8 == 0)
                    f = int(rng() % F);
                m[j][h] = rng() % 20 == 0 ? int(rng() % w.nAlleles[j]) : founders[j][f];
            }
        }
        return m;
    };
    // Reference and target haplotypes are mosaics of the same founders, so targets have long
    // stretches in common with the panel.
    w.ref = mosaic(H);
    const Matrix all = mosaic(T);
    for (int j = 0; j < R; ++j) {
        // The first and last markers are typed whatever the share, so even a share of 0 leaves two
        // target markers. No marker lies outside the outermost clusters in these windows.
        if (j == 0 || j == R - 1 || (rng() % 1000) < typedShare * 1000) {
            w.targetToRef.push_back(j);
            w.target.push_back(all[j]);
        }
    }
    return w;
}

} // namespace

TEST(LSImputeData, ClustersSpanAtMostTheClusterWidth)
{
    // Scaled offsets 0, 0.002, 0.004999, 0.005001, 0.02 form {0,1,2}, {3}, {4}.
    const std::vector<int> positions{1000000, 1002000, 1004999, 1005001, 1020000};
    const Matrix ref(5, std::vector<int>{0, 1});
    const Window w = windowOf(positions, ref, {0, 1, 2, 3, 4}, Matrix(5, std::vector<int>{0, 1}));
    const LSImputeData data = Built(w).data();
    // Marker 3 is only 2 bp after marker 2 but 5001 bp after the start of the cluster, so it opens
    // a new one.
    ASSERT_EQ(data.nClusters(), 3);
    EXPECT_EQ(data.clusterEnd(0), 3);
    EXPECT_EQ(data.clusterEnd(1), 4);
    EXPECT_EQ(data.clusterEnd(2), 5);
    // Compared exactly, so the cluster error has to be the single-precision product of count and
    // error rate.
    EXPECT_EQ(data.clusterErr(0), 3 * 0.0001f);
    EXPECT_EQ(data.clusterErr(1), 0.0001f);
    EXPECT_EQ(data.clusterSwitch(0), 0.0f);
}

TEST(LSImputeData, MismatchProbabilityIsCappedAtOneHalf)
{
    const std::vector<int> positions{1000, 1100, 1200, 1300, 1400, 1500};
    // All six markers lie within 500 bp and form one cluster, whose uncapped error would be 6 *
    // 0.1 = 0.6.
    const Window w = windowOf(positions, Matrix(6, std::vector<int>{0, 1}), {0, 1, 2, 3, 4, 5},
                              Matrix(6, std::vector<int>{1, 0}));
    const LSImputeData data = Built(w).data(0.005f, 1000000.0f, 0.1f);
    ASSERT_EQ(data.nClusters(), 1);
    EXPECT_EQ(data.clusterErr(0), 0.5f);
}

TEST(LSImputeData, SwitchProbabilityFollowsClusterMidpoints)
{
    // Midpoints 10000 bp apart, ne 1e6, H = 2000: 1 - exp(-0.2).
    const std::vector<int> positions{100000, 102000, 112000, 112000 + 2000};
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
    // The weight belongs to the cluster on the left. Marker 5 starts the last cluster and so has
    // 0, as do the markers on both flanks.
    const QVector<float> expected{0.0f, 1.0f, 0.75f, 0.5f, 0.25f, 0.0f, 0.0f};
    EXPECT_EQ(data.markerWeights(), expected);
    const RefHapSegments& segments = data.segments();
    ASSERT_EQ(segments.nSegments(), 3);
    EXPECT_EQ(segments.start(0), 0);
    EXPECT_EQ(segments.end(0), 2);
    EXPECT_EQ(segments.start(1), 1);
    EXPECT_EQ(segments.end(1), 6);
    EXPECT_EQ(segments.start(2), 5);
    EXPECT_EQ(segments.end(2), 7);
}

TEST(LSImputeData, OneClusterHasTwoSegmentsAndNoWeights)
{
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
    EXPECT_EQ(data.markerWeights(), QVector<float>(4, 0.0f));
}

TEST(LSImputeData, WindowWithoutTargetMarkersIsRefused)
{
    Window w = windowOf({1000, 2000}, Matrix(2, std::vector<int>{0, 1}), {0},
                        Matrix(1, std::vector<int>{0, 1}));
    Built built(w);
    const SampleHapPairs noMarkers;
    QString error;
    const LSImputeData data(built.panel, noMarkers, QList<int>(), noMarkers, 0.005f, 1e6f, 1e-4f,
                            1e-6, &error);
    EXPECT_FALSE(data.isValid());
    EXPECT_FALSE(error.isEmpty());
    // Refused data must still be accepted by the model, which then answers with a result that has
    // no markers.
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
    // Codes follow the sorted order of the sequences in reference and target together: 002 is 0,
    // 012 is 1, 100 is 2 and 112 is 3.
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
    // The highest bit goes to marker 0, so haplotypes h and h - 65536 differ at that marker alone.
    for (int j = 0; j < typed; ++j)
        for (int h = 0; h < H; ++h)
            w.ref[j][h] = (h >> (typed - 1 - j)) & 1;
    w.ref[typed][H - 1] = 1; // untyped marker: only the last haplotype carries allele 1
    for (int j = 0; j < typed; ++j) {
        w.targetToRef.push_back(j);
        w.target.push_back({w.ref[j][H - 1], w.ref[j][H - 1 - 65536]});
    }
    // The error rate must be tiny, because 69999 haplotypes mismatch. At 1e-8 they weigh about
    // 69999 * 17e-8 = 0.012 together against 1 for the match; at the default rate they would weigh
    // about 119.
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
    EXPECT_EQ(segment.groupList(), (QVector<int>{0, 1, 0, 2}));
    ASSERT_EQ(segment.nGroups(), 3);
    EXPECT_EQ(segment.representativeOf(0), 0);
    EXPECT_EQ(segment.representativeOf(1), 1);
    EXPECT_EQ(segment.representativeOf(2), 3);
    // The first argument counts from the start of the segment and the second is a group: offset 1
    // is marker 2, and group 2 is haplotype 3.
    EXPECT_EQ(segment.allele(1, 2), 0);
    EXPECT_EQ(segment.allele(0, 2), 1);

    // On an empty range all haplotypes have the same empty sequence, hence one group.
    EXPECT_EQ(RefHapSegment(built.panel, 0, 0).nGroups(), 1);
    const Window flat = windowOf({1000}, {{1, 1, 1, 1}}, {0}, Matrix(1, std::vector<int>{0, 0}));
    const RefHapSegment one(Built(flat).panel, 0, 1);
    EXPECT_EQ(one.nGroups(), 1);
    EXPECT_EQ(one.representativeOf(0), 0);
}

TEST(LSImputeHmm, MatchesBruteForceModel)
{
    struct Case
    {
        unsigned seed;
        int H, T, R;
        double typedShare;
        float err;
    };
    // Case 5 types only the two end markers of three, and in case 6 two markers in a cluster
    // already reach the cap of 0.5.
    const Case cases[] = {{1, 8, 4, 30, 0.4, 0.05f},  {2, 10, 2, 40, 0.3, 0.01f},
                          {3, 6, 2, 25, 0.6, 0.1f},   {4, 12, 4, 50, 0.2, 0.0001f},
                          {5, 8, 2, 3, 0.0, 0.02f},   {6, 4, 2, 12, 1.0, 0.3f}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.seed);
        const Window w = randomWindow(k.seed, k.H, k.T, k.R, k.typedShare);
        const LSImputeData data = Built(w).data(0.005f, 1000000.0f, k.err);
        LSImputeHmm hmm(data, false);
        for (int hap = 0; hap < k.T; ++hap) {
            const HapAlleleProbs probs = hmm.impute(hap);
            const auto expected = bruteForce(w, hap, double(0.005f), 1000000.0, k.err);
            // Results come in steps of 1/256, reported at the middle of the step, so they can be
            // off by 1/512, about 0.00195; the tolerance adds a little for float rounding. The
            // last allele is skipped, as the expected values sum to 1.
            for (int j = 0; j < k.R; ++j)
                for (int a = 0; a + 1 < w.nAlleles[j]; ++a)
                    EXPECT_NEAR(probs.alleleProb(j, a), expected[j][a], 0.0021)
                        << "hap " << hap << " marker " << j << " allele " << a;
        }
    }
}

TEST(LSImputeHmm, LowMemoryGivesIdenticalResults)
{
    // Dozens of clusters: the low-memory store keeps a few checkpoints and
    // recomputes the stretches behind them.
    const Window w = randomWindow(11, 10, 4, 120, 0.5);
    const LSImputeData data = Built(w).data(0.005f, 1000000.0f, 0.01f);
    // With few clusters the checkpoints would hardly be exercised, so the test insists on a long
    // enough window.
    ASSERT_GT(data.nClusters(), 30);
    LSImputeHmm full(data, false);
    LSImputeHmm low(data, true);
    for (int hap = 0; hap < 4; ++hap) {
        const HapAlleleProbs a = full.impute(hap);
        const HapAlleleProbs b = low.impute(hap);
        // A second run on the same object shows whether anything left from the first one leaks
        // into the result. The comparisons are exact, so recomputed stretches have to repeat the
        // same float operations.
        const HapAlleleProbs again = low.impute(hap);
        for (int j = 0; j < 120; ++j)
            for (int x = 0; x < w.nAlleles[j]; ++x) {
                EXPECT_EQ(a.alleleProb(j, x), b.alleleProb(j, x)) << hap << " " << j;
                EXPECT_EQ(b.alleleProb(j, x), again.alleleProb(j, x)) << hap << " " << j;
            }
    }
}

TEST(LSImputeHmm, GroupsBelowThresholdAreLeftOut)
{
    // One cluster: the posterior of haplotype 7 (the only carrier of allele 1
    // at the untyped marker) is err' / (7 (1 - err') + err'), below or above
    // 0.005 depending on err'.
    struct Case
    {
        float err;
        bool counted;
    };
    for (const Case& k : {Case{0.028f, false}, Case{0.045f, true}}) {
        SCOPED_TRACE(k.err);
        Matrix ref{{0, 0, 0, 0, 0, 0, 0, 1}, {0, 0, 0, 0, 0, 0, 0, 1}};
        const Window w = windowOf({1000, 2000}, ref, {0}, Matrix(1, std::vector<int>{0, 0}));
        const LSImputeData data = Built(w).data(0.005f, 1000000.0f, k.err);
        LSImputeHmm hmm(data, false);
        const HapAlleleProbs probs = hmm.impute(0);
        // At 0.028 this is about 0.0041 and at 0.045 about 0.0067, on either side of the limit.
        // The ASSERT makes sure that rounding has not moved a case across.
        const float p7 = k.err / (7 * (1 - k.err) + k.err);
        ASSERT_EQ(p7 >= 0.005f, k.counted);
        // For 0.045, 256 * 0.9933 is 254.3, giving 254.5 / 256. Once haplotype 7 is dropped allele
        // 0 has probability 1, which is held in the top step, 255.5 / 256. The unpruned value for
        // 0.028 would also be 254.5 / 256, so the outcomes can be told apart.
        const float unpruned = (int(256 * (1 - p7)) + 0.5f) / 256;
        EXPECT_EQ(probs.alleleProb(1, 0), k.counted ? unpruned : 255.5f / 256);
    }
}
