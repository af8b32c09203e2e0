/*
 * Checks the allele probabilities of LSImputeHmm against a slow, independent model and against
 * simulated truth. simulate draws reference and target haplotypes from common founders, Built
 * turns the window into an LSImputeData, and bruteForce computes the expected probabilities from
 * the same window. The other tests compare the model with itself across memory modes and threads,
 * pin down the threshold for dropping haplotype groups, and require imputed alleles to beat a
 * simple majority guess.
 */
#include "impute/engine/imputation/LSImputeData.h"
#include "impute/engine/imputation/LSImputeHmm.h"

#include "tests/impute/engine/imputation/LSImputeWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <thread>
#include <vector>

using namespace lsimpute_test;

namespace {

// Plain haplotype-copying model in double precision, one state per reference
// haplotype: clusters, forward-backward, then each reference marker takes the
// copied haplotypes' alleles, interpolated between clusters. Groups of
// identical haplotypes on a segment whose probability stays below
// min(1/groups, 0.005) are left out, as the model does.
std::vector<std::vector<double>> bruteForce(const Window& w, int hap, double cluster, double ne,
                                            double err)
{
    // Converts base pairs to the scaled units in which the cluster width and the distances are
    // given.
    const double scale = 1e-6;
    const int H = int(w.ref.front().size());
    const int R = int(w.positions.size());
    const int N = int(w.targetToRef.size());
    // Holds indices into the target markers. Each distance is taken from the first marker of the
    // current cluster, so a run of close markers still splits once it grows too wide.
    std::vector<int> starts{0};
    for (int i = 1; i < N; ++i) {
        if (w.positions[w.targetToRef[i]] * scale - w.positions[w.targetToRef[starts.back()]] * scale
            > cluster)
            starts.push_back(i);
    }
    const int n = int(starts.size());
    // The end is an exclusive target marker index, whereas first and last translate to reference
    // marker indices; the two must not be mixed.
    auto endOf = [&](int c) { return c + 1 < n ? starts[c + 1] : N; };
    auto first = [&](int c) { return w.targetToRef[starts[c]]; };
    auto last = [&](int c) { return w.targetToRef[endOf(c) - 1]; };

    std::vector<std::vector<double>> emission(n, std::vector<double>(H));
    std::vector<double> sw(n, 0.0);
    for (int c = 0; c < n; ++c) {
        // One error covers the whole cluster: a haplotype with one mismatch gets the same emission
        // as one with several. Three markers at 0.01 give 0.03.
        const double e = std::min((endOf(c) - starts[c]) * err, 0.5);
        for (int i = 0; i < H; ++i) {
            bool same = true;
            for (int t = starts[c]; t < endOf(c); ++t)
                same = same && w.ref[w.targetToRef[t]][i] == w.target[t][hap];
            emission[c][i] = same ? 1 - e : e;
        }
        if (c > 0) {
            // Adding 0LL makes the sum 64-bit, so two large positions cannot overflow. The
            // division drops half a base pair.
            const long long mid = (0LL + w.positions[first(c)] + w.positions[last(c)]) / 2;
            const long long prev = (0LL + w.positions[first(c - 1)] + w.positions[last(c - 1)]) / 2;
            // The floor keeps the distance positive even when two midpoints coincide, so a switch
            // stays possible.
            const double d = std::max(std::fabs((mid - prev) * scale), 1e-7);
            sw[c] = 1 - std::exp(-0.04 * ne * d / H);
        }
    }
    std::vector<std::vector<double>> fw(n, std::vector<double>(H)), bw(n, std::vector<double>(H, 1.0));
    for (int c = 0; c < n; ++c) {
        // Forward values are not normalised when stored; dividing by the previous sum here stops
        // them from shrinking from cluster to cluster. The starting factor of 1.0 instead of 1/H
        // cancels when the posterior is normalised.
        double prevSum = 0;
        if (c > 0)
            for (double v : fw[c - 1])
                prevSum += v;
        for (int i = 0; i < H; ++i)
            fw[c][i] = emission[c][i]
                       * (c == 0 ? 1.0 : (1 - sw[c]) * fw[c - 1][i] / prevSum + sw[c] / H);
    }
    // Runs from the end because each step reads the finished row c + 1; the last row keeps its
    // initial ones. Scale does not matter, since the posterior divides it out.
    for (int c = n - 2; c >= 0; --c) {
        double total = 0;
        for (int i = 0; i < H; ++i)
            total += emission[c + 1][i] * bw[c + 1][i];
        for (int i = 0; i < H; ++i)
            bw[c][i] = (1 - sw[c + 1]) * emission[c + 1][i] * bw[c + 1][i] + sw[c + 1] * total / H;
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
    // There is one more segment than clusters, and neighbours share the cluster between them.
    // Segment 0 starts at the window start and segment n ends at the window end.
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
            // emplace leaves an existing entry alone and returns it, so a repeated sequence gets
            // its old number and a new one gets the next, counting from 0.
            group[i] = ids.emplace(seq, int(ids.size())).first->second;
        }
        return std::make_pair(group, int(ids.size()));
    };
    std::vector<std::vector<double>> probs(R);
    for (int j = 0; j < R; ++j)
        probs[j].assign(w.nAlleles[j], 0.0);
    // Adds w*pA + (1-w)*pB per haplotype, for groups passing the threshold.
    auto feed = [&](int k, int j, int ca, int cb, double wt) {
        // The largest group holds at least 1/nGroups of the posterior, so a threshold no higher
        // than that leaves at least one group, rounding aside.
        auto [group, nGroups] = groupsOf(k);
        // The model's single-precision threshold: ties at 0.005 exactly are kept.
        const double minProb = std::min(double(1.0f / nGroups), double(0.005f));
        std::vector<double> pa(nGroups, 0.0), pb(nGroups, 0.0);
        for (int i = 0; i < H; ++i) {
            pa[group[i]] += post[ca][i];
            pb[group[i]] += post[cb][i];
        }
        for (int i = 0; i < H; ++i) {
            const int g = group[i];
            // Between two clusters, passing at either end is enough, and the group then
            // contributes its posterior from both ends, including the one below the threshold.
            const bool keep = ca == cb ? pa[g] >= minProb : (pa[g] >= minProb || pb[g] >= minProb);
            if (keep)
                probs[j][w.ref[j][i]] += wt * post[ca][i] + (1 - wt) * post[cb][i];
        }
    };
    std::vector<double> map(R, 0.0);
    // The same floor separates markers at equal positions, which keeps the interpolation
    // denominator below from being zero.
    for (int j = 1; j < R; ++j)
        map[j] = map[j - 1] + std::max(std::fabs((w.positions[j] - w.positions[j - 1]) * scale), 1e-7);
    // Markers before the first cluster take its posterior unchanged, and those from the start of
    // the last cluster onwards take that of the last one. In between, a marker inside a cluster
    // uses that cluster alone, and one in a gap mixes both sides.
    for (int j = 0; j < R; ++j) {
        if (j < first(0)) {
            feed(0, j, 0, 0, 1.0);
        } else if (j >= first(n - 1)) {
            feed(n, j, n - 1, n - 1, 1.0);
        } else {
            int c = 0;
            // Ends at the latest when c + 1 is the last cluster, because j lies before its first
            // marker.
            while (first(c + 1) <= j)
                ++c;
            if (j <= last(c))
                feed(c + 1, j, c, c, 1.0);
            else
                feed(c + 1, j, c, c + 1,
                     (map[first(c + 1)] - map[j]) / (map[first(c + 1)] - map[last(c)]));
        }
        // Dropped groups leave the sum below 1, so the remaining alleles are scaled up again.
        double total = 0;
        for (double v : probs[j])
            total += v;
        for (double& v : probs[j])
            v /= total;
    }
    return probs;
}

// How a simulated window is drawn: haplotypes are mosaics of a few founders,
// with switches and mutations, at random marker spacing.
struct Population
{
    int founders = 4;
    // Each marker redraws the founder with chance 1/8, and the draw may return the same founder.
    unsigned switchEvery = 8;   // markers, on average
    // A mutation redraws the allele from all of the marker's alleles, so it may change nothing.
    unsigned mutationEvery = 20;
    // Steps run from 200 to 6199 bp. With a width of 0.005, or 5000 bp, neighbouring markers may
    // or may not share a cluster.
    int minSpacing = 200;
    int spacingRange = 6000;
    bool multiAllelic = true;   // about one marker in five has three alleles
};

// A window together with the alleles its target haplotypes carry at the untyped markers too, which
// the window itself leaves out.
struct Simulation
{
    Window window;
    Matrix truth; // [reference marker][target haplotype]
};

// The seed fixes the window, since the draws use mt19937 with plain remainders and no library
// distributions. Adding, removing or reordering a draw changes each window that follows from it.
// Note that the allele count draw is skipped when multiAllelic is false.
Simulation simulate(unsigned seed, int H, int T, int R, double typedShare,
                    const Population& pop = Population())
{
    std::mt19937 rng(seed);
    Simulation sim;
    Window& w = sim.window;
    int pos = 100000;
    for (int j = 0; j < R; ++j) {
        pos += pop.minSpacing + int(rng() % pop.spacingRange);
        w.positions.push_back(pos);
        w.nAlleles.push_back(pop.multiAllelic && rng() % 5 == 0 ? 3 : 2);
    }
    const int F = pop.founders;
    Matrix founders(R, std::vector<int>(F));
    for (int j = 0; j < R; ++j) {
        // Minor-allele shares from rare to common.
        const double q = 0.5 * std::pow(double(rng() % 1000 + 1) / 1000, 2);
        // With two alleles, allele 1 appears with share q, at most 0.5 and mostly small because of
        // the square. With three, the alleles are equally likely.
        for (int f = 0; f < F; ++f)
            founders[j][f] = w.nAlleles[j] == 2 ? int(double(rng() % 100000) / 100000 < q)
                                                : int(rng() % w.nAlleles[j]);
    }
    auto mosaic = [&](int count) {
        Matrix m(R, std::vector<int>(count));
        for (int h = 0; h < count; ++h) {
            int f = int(rng() % F);
            for (int j = 0; j < R; ++j) {
                if (rng() % pop.switchEvery == 0)
                    f = int(rng() % F);
                m[j][h] = rng() % pop.mutationEvery == 0 ? int(rng() % w.nAlleles[j]) : founders[j][f];
            }
        }
        return m;
    };
    // Reference and target are mosaics of the same founders, which is what gives the model
    // stretches to copy.
    w.ref = mosaic(H);
    sim.truth = mosaic(T);
    for (int j = 0; j < R; ++j) {
        // The first and last markers are typed whatever the share, so even a share of 0 yields
        // target markers, and simulated windows have no markers outside the outermost clusters.
        if (j == 0 || j == R - 1 || (rng() % 1000) < typedShare * 1000) {
            w.targetToRef.push_back(j);
            w.target.push_back(sim.truth[j]);
        }
    }
    return sim;
}

Window randomWindow(unsigned seed, int H, int T, int R, double typedShare)
{
    return simulate(seed, H, T, R, typedShare).window;
}

} // namespace

TEST(LSImputeHmm, MatchesBruteForceModel)
{
    struct Case
    {
        unsigned seed;
        int H, T, R;
        double typedShare;
        float err;
    };
    // Case 5 types just the two end markers of three, case 6 types each marker, and its error of
    // 0.3 reaches the cap of 0.5 with two markers in a cluster.
    const Case cases[] = {{1, 8, 4, 30, 0.4, 0.05f},  {2, 10, 2, 40, 0.3, 0.01f},
                          {3, 6, 2, 25, 0.6, 0.1f},   {4, 12, 4, 50, 0.2, 0.0001f},
                          {5, 8, 2, 3, 0.0, 0.03f},   {6, 4, 2, 12, 1.0, 0.3f}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.seed);
        const Window w = randomWindow(k.seed, k.H, k.T, k.R, k.typedShare);
        const LSImputeData data = Built(w).data(0.005f, 1000000.0f, k.err);
        LSImputeHmm hmm(data, false);
        for (int hap = 0; hap < k.T; ++hap) {
            const HapAlleleProbs probs = hmm.impute(hap);
            // The width is widened from the float the model receives, so both sides split clusters
            // at the same value.
            const auto expected = bruteForce(w, hap, double(0.005f), 1000000.0, k.err);
            // The tolerance is just above 1/512, the largest error of a probability stored as the
            // middle of one of 256 bins. The last allele is skipped, as its expected value is one
            // minus the others.
            for (int j = 0; j < k.R; ++j)
                for (int a = 0; a + 1 < w.nAlleles[j]; ++a)
                    EXPECT_NEAR(probs.alleleProb(j, a), expected[j][a], 0.0021)
                        << "hap " << hap << " marker " << j << " allele " << a;
        }
    }
}

TEST(LSImputeHmm, LowMemoryGivesIdenticalResults)
{
    // Dozens of clusters: without a budget the low-memory store keeps a few
    // checkpoints and recomputes the stretches behind them; with the default
    // budget this small window is kept whole.
    const Window w = randomWindow(11, 10, 4, 120, 0.5);
    const LSImputeData data = Built(w).data(0.005f, 1000000.0f, 0.01f);
    ASSERT_GT(data.nClusters(), 30);
    LSImputeHmm full(data, false);
    LSImputeHmm low(data, true, 0);
    LSImputeHmm lowWithinBudget(data, true);
    for (int hap = 0; hap < 4; ++hap) {
        const HapAlleleProbs a = full.impute(hap);
        const HapAlleleProbs b = low.impute(hap);
        // Repeating a haplotype on the same model shows that earlier runs leave nothing behind
        // that changes a result.
        const HapAlleleProbs again = low.impute(hap);
        const HapAlleleProbs kept = lowWithinBudget.impute(hap);
        for (int j = 0; j < 120; ++j)
            for (int x = 0; x < w.nAlleles[j]; ++x) {
                // Equality is exact, so recomputed stretches must repeat the same floating-point
                // steps as the stored ones.
                EXPECT_EQ(a.alleleProb(j, x), b.alleleProb(j, x)) << hap << " " << j;
                EXPECT_EQ(b.alleleProb(j, x), again.alleleProb(j, x)) << hap << " " << j;
                EXPECT_EQ(a.alleleProb(j, x), kept.alleleProb(j, x)) << hap << " " << j;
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
        // Whether the group of haplotype 7 passes the threshold. 0.028 gives a posterior of about
        // 0.0041, and 0.045 gives about 0.0067.
        bool counted;
    };
    for (const Case& k : {Case{0.028f, false}, Case{0.045f, true}}) {
        SCOPED_TRACE(k.err);
        // Haplotypes 0 to 6 form one group and haplotype 7 the other, so 1/groups is 0.5 and the
        // limit of 0.005 decides.
        Matrix ref{{0, 0, 0, 0, 0, 0, 0, 1}, {0, 0, 0, 0, 0, 0, 0, 1}};
        const Window w = windowOf({1000, 2000}, ref, {0}, Matrix(1, std::vector<int>{0, 0}));
        const LSImputeData data = Built(w).data(0.005f, 1000000.0f, k.err);
        LSImputeHmm hmm(data, false);
        const HapAlleleProbs probs = hmm.impute(0);
        const float p7 = k.err / (7 * (1 - k.err) + k.err);
        ASSERT_EQ(p7 >= 0.005f, k.counted);
        // Probabilities come back as bin middles. For 0.045, 256 x 0.9933 falls in bin 254 and
        // gives 254.5/256; with haplotype 7 dropped, allele 0 has probability 1 and lands in the
        // top bin, 255.5/256.
        const float unpruned = (int(256 * (1 - p7)) + 0.5f) / 256;
        EXPECT_EQ(probs.alleleProb(1, 0), k.counted ? unpruned : 255.5f / 256);
    }
}

TEST(LSImputeHmm, ModelsOnSeveralThreadsShareOneData)
{
    const Window w = randomWindow(21, 16, 8, 200, 0.3);
    const LSImputeData data = Built(w).data(0.005f, 1000000.0f, 0.001f);
    LSImputeHmm serial(data, true);
    std::vector<QByteArray> expected;
    for (int hap = 0; hap < 8; ++hap)
        expected.push_back(serial.impute(hap).probabilities());
    // Sized before the threads start, so each thread appends to its own vector and the outer one
    // never moves.
    std::vector<std::vector<QByteArray>> results(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // Each thread has its own model and shares just the constant data. Even threads use
            // the low-memory store and odd ones the full store, and both must match the serial
            // bytes.
            LSImputeHmm hmm(data, t % 2 == 0);
            for (int hap = 0; hap < 8; ++hap)
                results[t].push_back(hmm.impute(hap).probabilities());
        });
    for (std::thread& t : threads)
        t.join();
    for (const auto& r : results)
        EXPECT_EQ(r, expected);
}

TEST(LSImputeHmm, ImputedCallsBeatTheMajorAllele)
{
    // Long shared stretches, rare mutations and steps of 100 to 899 bp let the one marker in eight
    // that is typed identify the copied haplotypes.
    Population pop;
    pop.founders = 20;
    pop.switchEvery = 300;
    pop.mutationEvery = 2000;
    pop.minSpacing = 100;
    pop.spacingRange = 800;
    pop.multiAllelic = false;
    const Simulation sim = simulate(7, 400, 40, 3000, 0.125, pop);
    const Window& w = sim.window;
    const LSImputeData data = Built(w).data();
    LSImputeHmm hmm(data, true);
    std::vector<bool> typed(w.positions.size(), false);
    for (int j : w.targetToRef)
        typed[j] = true;
    int total = 0, imputedRight = 0, majorRight = 0;
    for (int hap = 0; hap < 40; ++hap) {
        const HapAlleleProbs probs = hmm.impute(hap);
        for (size_t j = 0; j < w.positions.size(); ++j) {
            if (typed[j])
                continue;
            // Summing alleles counts the carriers of allele 1, which holds because multiAllelic is
            // off.
            int carriers = 0;
            for (int a : w.ref[j])
                carriers += a;
            const int major = 2 * carriers > int(w.ref[j].size()) ? 1 : 0;
            const int truth = sim.truth[j][hap];
            // Past this point the major allele is 0, so majorRight counts the target haplotypes
            // that carry allele 0.
            if (major == 1 || carriers == 0)
                continue; // markers with a minor allele only
            ++total;
            imputedRight += probs.mostProbableAllele(int(j)) == truth;
            majorRight += major == truth;
        }
    }
    // Makes sure the error rates below rest on many untyped alleles and not on a handful.
    ASSERT_GT(total, 10000);
    const double imputedErrors = double(total - imputedRight) / total;
    const double majorErrors = double(total - majorRight) / total;
    EXPECT_LT(imputedErrors, majorErrors / 2) << imputedErrors << " vs " << majorErrors;
}
