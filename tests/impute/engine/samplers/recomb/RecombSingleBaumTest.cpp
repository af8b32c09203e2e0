#include "tests/impute/engine/ibs/RecombFixtures.h"

#include "impute/engine/ibs/IbsSets.h"
#include "impute/engine/samplers/recomb/RecombBaumLevel.h"
#include "impute/engine/samplers/recomb/RecombLevelTables.h"
#include "impute/engine/samplers/recomb/RecombModelInput.h"
#include "impute/engine/samplers/recomb/RecombNodeSums.h"
#include "impute/engine/samplers/recomb/RecombSampleModel.h"
#include "impute/engine/samplers/recomb/RecombSingleBaum.h"
#include "impute/io/streams/ImputeOpts.h"

#include <gtest/gtest.h>

#include <QMap>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>

using namespace recomb_test;

namespace {

class Options : public ImputeOpts {
public:
    explicit Options(float err, float scale = 1.0f) : m_errRate(err), m_scale(scale) {}
    float err() const override { return m_errRate; }
    float recombScale() const override { return m_scale; }

private:
    float m_errRate;
    float m_scale;
};

// Everything one iteration's sampler needs, built from haplotypes and calls.
struct Iteration {
    SampleSet samples;
    SplicedGL view;
    SampleHapPairs pairs;
    ImmutableDag dag;
    Options options;
    std::unique_ptr<IbsSets> ibs;
    std::unique_ptr<RecombModelInput> input;

    // The graph is a prefix tree, or with merged, built as a pass builds it,
    // where edges share child nodes.
    Iteration(const Matrix& haps, const std::vector<std::vector<Call>>& calls, float err, double step,
              double margin, bool reverse = false, float scale = 1.0f, bool merged = false)
        : options(err, scale)
    {
        samples = samplesOf(haps.empty() ? 2 : int(haps.front().size() / 2));
        view = targetView(samples, calls);
        pairs = pairsOf(view.markers(), samples, haps);
        if (merged)
            dag = ImmutableDag(pairs, QVector<float>(2 * samples.size(), 1.0f), options.dagLookAhead(),
                               options.singleDagScale());
        else if (!haps.empty())
            dag = prefixTreeDag(view.markers(), haps);
        ibs.reset(new IbsSets(dag, pairs, step, margin));
        input.reset(new RecombModelInput(*ibs, options, view, reverse));
    }
};

Matrix randomHaps(int nMarkers, int nSamples, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<std::vector<int>> founders(3, std::vector<int>(nMarkers));
    for (auto& f : founders)
        for (int& a : f)
            a = int(rng() % 2);
    Matrix haps(nMarkers, std::vector<int>(2 * nSamples));
    for (int h = 0; h < 2 * nSamples; ++h) {
        const auto& f = founders[rng() % 3];
        for (int m = 0; m < nMarkers; ++m)
            haps[m][h] = (rng() % 8 == 0) ? 1 - f[m] : f[m];
    }
    return haps;
}

QByteArray keyOf(const HapPair& pair, int nMarkers)
{
    QByteArray key;
    for (int m = 0; m < nMarkers; ++m)
        key += char('0' + pair.allele1(m));
    key += '|';
    for (int m = 0; m < nMarkers; ++m)
        key += char('0' + pair.allele2(m));
    return key;
}

// The posterior of the allele sequences of the two haplotypes, by
// enumerating every path through the candidate pairs of each level.
QMap<QByteArray, double> enumeratedPosterior(const Iteration& it, int sample, double* likelihood)
{
    const Dag& dag = it.dag;
    const int n = dag.nLevels();
    RecombSampleModel model(*it.ibs, sample);
    std::vector<QList<QPair<int, int>>> candidates(n);
    for (int m = 0; m < n; ++m) {
        model.setLevel(m);
        int x = 0, y = 0;
        while (model.hasNext()) {
            model.next(x, y);
            candidates[m].append({x, y});
        }
    }
    const QVector<float>& recomb = it.input->recomb();
    auto step = [&](int m, int f, int e) {
        const double r = recomb.at(m);
        const double stay = dag.parentNode(m, e) == dag.childNode(m - 1, f) ? 1.0 - r : 0.0;
        return (stay + r * dag.parentProb(m, dag.parentNode(m, e))) * dag.condEdgeProb(m, e);
    };
    QMap<QByteArray, double> posterior;
    double total = 0.0;
    std::vector<QPair<int, int>> path(n);
    std::function<void(int, double)> walk = [&](int m, double weight) {
        if (m == n) {
            QByteArray key;
            for (int l = 0; l < n; ++l)
                key += char('0' + dag.symbol(l, path[l].first));
            key += '|';
            for (int l = 0; l < n; ++l)
                key += char('0' + dag.symbol(l, path[l].second));
            posterior[key] += weight;
            total += weight;
            return;
        }
        for (const QPair<int, int>& c : candidates[m]) {
            const double g = it.input->view().gl(m, sample, dag.symbol(m, c.first), dag.symbol(m, c.second));
            double t;
            if (m == 0)
                t = double(dag.condEdgeProb(0, c.first)) * dag.condEdgeProb(0, c.second);
            else
                t = step(m, path[m - 1].first, c.first) * step(m, path[m - 1].second, c.second);
            path[m] = c;
            walk(m + 1, weight * g * t);
        }
    };
    walk(0, 1.0);
    *likelihood = total;
    for (double& p : posterior)
        p /= total;
    return posterior;
}

std::vector<std::vector<int>> allelesOf(const QList<HapPair>& pairs, int nMarkers)
{
    std::vector<std::vector<int>> out;
    for (const HapPair& p : pairs) {
        std::vector<int> row;
        for (int m = 0; m < nMarkers; ++m) {
            row.push_back(p.allele1(m));
            row.push_back(p.allele2(m));
        }
        out.push_back(row);
    }
    return out;
}

}  // namespace

TEST(RecombSingleBaum, DrawFrequenciesMatchTheEnumeratedPosterior)
{
    const Matrix haps = {{0, 1, 0, 1, 1, 0}, {1, 0, 1, 1, 0, 0}, {0, 1, 1, 0, 1, 1}, {1, 1, 0, 0, 1, 0}};
    std::vector<std::vector<Call>> calls = callsOf(haps);
    for (float err : {0.05f, 0.3f}) {
        for (bool reverse : {false, true}) {
            // A tiny step and a wide margin open the state space to other
            // haplotypes; a large scale makes switching likely.
            Iteration it(haps, calls, err, 0.0001, 0.5, reverse, reverse ? 1.0f : 6.0f);
            const int n = 4;
            for (int s = 0; s < 2; ++s) {
                double likelihood = 0.0;
                const QMap<QByteArray, double> posterior = enumeratedPosterior(it, s, &likelihood);
                ASSERT_GT(posterior.size(), 4);

                // The forward pass: the product of the level scales is the
                // likelihood summed over every path.
                RecombSampleModel model(*it.ibs, s);
                RecombNodeSums sums;
                RecombLevelTables tables(it.dag, it.input->view());
                sums.setNodeCount(it.dag.maxNodes());
                sums.startAt(0, 0, 1.0f);
                double product = 1.0;
                RecombLevelStore store(std::make_shared<RecombEntryPool>(false));
                for (int m = 0; m < n; ++m) {
                    RecombBaumLevel level(*it.input);
                    level.computeLevel(m, s, sums, model, tables, store);
                    EXPECT_FALSE(level.isUninformative());
                    product *= level.sum();
                }
                EXPECT_NEAR(product / likelihood, 1.0, 1e-4) << "err " << err << " sample " << s;

                // Not a multiple of four: the draws walk a level four at a
                // time, and the last group is partly empty.
                const int N = 40003;
                RecombSingleBaum sampler(*it.input, 7 + s, N, false);
                const QList<HapPair> drawn = sampler.sample(s);
                ASSERT_EQ(drawn.size(), N);
                QMap<QByteArray, double> freq;
                for (const HapPair& p : drawn)
                    freq[keyOf(p, n)] += 1.0 / N;
                for (auto i = freq.constBegin(); i != freq.constEnd(); ++i)
                    EXPECT_TRUE(posterior.contains(i.key())) << i.key().constData();
                for (auto i = posterior.constBegin(); i != posterior.constEnd(); ++i)
                    EXPECT_NEAR(freq.value(i.key()), i.value(), 0.012)
                        << i.key().constData() << " err " << err << " sample " << s;
            }
        }
    }
}

TEST(RecombSingleBaum, ChildSumsOfTheForwardPassEqualThoseRebuiltFromTheEntries)
{
    // The forward pass takes a level's values into the child sums as it
    // normalises them, a checkpoint rebuilds the sums from the entries:
    // every sum must agree to the bit. In a merged graph edges share child
    // nodes; an error rate of 0 leaves pairs out, and a call that the
    // sample's own haplotypes contradict can leave no pair at a level.
    struct Case {
        float err;
        double step;
        double margin;
        bool merged;
    };
    const Matrix haps = randomHaps(60, 6, 11);
    std::vector<std::vector<Call>> calls = callsOf(haps);
    calls[7][2] = {1, 1, false};
    for (const Case& c : {Case{0.01f, 0.02, 0.13, false}, Case{0.01f, 0.02, 0.13, true},
                          Case{0.05f, 0.0001, 0.5, true}, Case{0.0f, 0.0001, 0.5, true}}) {
        const Iteration it(haps, calls, c.err, c.step, c.margin, false, 1.0f, c.merged);
        const int nNodes = it.dag.maxNodes();
        int mergingLevels = 0;
        for (int m = 0; m < it.dag.nLevels(); ++m)
            mergingLevels += it.dag.dagLevel(m).nChildNodes() < it.dag.dagLevel(m).nEdges() ? 1 : 0;
        EXPECT_EQ(mergingLevels > 0, c.merged);
        int uninformative = 0;
        for (int s = 0; s < 6; ++s) {
            RecombSampleModel model(*it.ibs, s);
            RecombLevelTables tables(it.dag, it.input->view());
            RecombNodeSums sums;
            RecombNodeSums rebuilt;
            sums.setNodeCount(nNodes);
            rebuilt.setNodeCount(nNodes);
            sums.startAt(0, 0, 1.0f);
            RecombLevelStore store(std::make_shared<RecombEntryPool>(false));
            for (int m = 0; m < it.dag.nLevels(); ++m) {
                RecombBaumLevel level(*it.input);
                level.computeLevel(m, s, sums, model, tables, store);
                level.setChildNodeSums(rebuilt);
                uninformative += level.isUninformative() ? 1 : 0;
                ASSERT_EQ(sums.total(), rebuilt.total()) << c.err << " " << s << " " << m;
                for (int a = 0; a < nNodes; ++a) {
                    ASSERT_EQ(sums.nodeSum1(a), rebuilt.nodeSum1(a)) << c.err << " " << s << " " << m;
                    ASSERT_EQ(sums.nodeSum2(a), rebuilt.nodeSum2(a)) << c.err << " " << s << " " << m;
                    for (int b = 0; b < nNodes; ++b)
                        ASSERT_EQ(sums.value(a, b), rebuilt.value(a, b)) << c.err << " " << s << " " << m;
                }
            }
        }
        EXPECT_EQ(uninformative > 0, c.err == 0.0f);
    }
}

TEST(RecombSingleBaum, LowMemoryCheckpointsGiveIdenticalDraws)
{
    // Checkpoints from the start (no budget): a short window and one of
    // many stretches.
    for (int n : {70, 600}) {
        const Matrix haps = randomHaps(n, 6, 4);
        const Iteration it(haps, callsOf(haps), 0.01f, 0.02, 0.13);
        RecombSingleBaum full(*it.input, 99, 5, false);
        RecombSingleBaum lean(*it.input, 99, 5, true, 0);
        for (int s : {0, 3, 5, 3}) {
            const QList<HapPair> a = full.sample(s);
            const QList<HapPair> b = lean.sample(s);
            ASSERT_EQ(a.size(), 5);
            EXPECT_EQ(allelesOf(a, n), allelesOf(b, n)) << n << " " << s;
            EXPECT_TRUE(full.keptEveryLevel());
            EXPECT_FALSE(lean.keptEveryLevel());
        }
    }
    // Also when the store holds every level anyway.
    const Matrix few = randomHaps(5, 3, 8);
    const Iteration small(few, callsOf(few), 0.01f, 0.02, 0.13);
    RecombSingleBaum smallFull(*small.input, 3, 4, false);
    RecombSingleBaum smallLean(*small.input, 3, 4, true);
    EXPECT_EQ(allelesOf(smallFull.sample(1), 5), allelesOf(smallLean.sample(1), 5));
    EXPECT_TRUE(smallLean.keptEveryLevel());
}

TEST(RecombSingleBaum, StoreBudgetOnlyDecidesWhetherLevelsAreRecomputed)
{
    const Matrix haps = randomHaps(70, 6, 4);
    const Iteration it(haps, callsOf(haps), 0.01f, 0.02, 0.13);
    RecombSingleBaum full(*it.input, 99, 5, false);
    std::vector<std::vector<std::vector<int>>> expected;
    for (int s : {0, 3, 5, 3})
        expected.push_back(allelesOf(full.sample(s), 70));
    // Over budget at the first level (twice: below the levels' own bytes),
    // after a few entries of the first sample, when the entries of many
    // levels fill the store though no level alone outgrows it, and never:
    // all but the last fall back to checkpoints for good. Small blocks
    // spread the levels over many.
    const size_t levelBytes = 70 * sizeof(RecombBaumLevel);
    const struct {
        size_t budget;
        bool everyLevelAfter;
    } cases[] = {{1, false},
                 {2000, false},
                 {levelBytes + 40 * RecombEntries::NarrowEntryBytes, false},
                 {levelBytes + 100 * RecombEntries::NarrowEntryBytes, false},
                 {size_t(1) << 30, true}};
    for (const auto& c : cases) {
        RecombSingleBaum lean(*it.input, 99, 5, true, c.budget, std::make_shared<RecombEntryPool>(false, 16));
        int i = 0;
        for (int s : {0, 3, 5, 3}) {
            EXPECT_EQ(allelesOf(lean.sample(s), 70), expected.at(size_t(i++))) << "budget " << c.budget << " sample " << s;
            EXPECT_EQ(lean.keptEveryLevel(), c.everyLevelAfter) << "budget " << c.budget;
        }
    }
}

TEST(RecombSingleBaum, SampleThatOutgrowsTheStoreAloneTakesCheckpoints)
{
    const int n = 70;
    const Matrix haps = randomHaps(n, 6, 4);
    const Iteration it(haps, callsOf(haps), 0.01f, 0.02, 0.13);
    // The bytes of blocks every level of a sample's forward pass takes.
    const size_t blockEntries = 16;
    auto bytesOf = [&](int s) {
        RecombSampleModel model(*it.ibs, s);
        RecombNodeSums sums;
        RecombLevelTables tables(it.dag, it.input->view());
        sums.setNodeCount(it.dag.maxNodes());
        sums.startAt(0, 0, 1.0f);
        RecombLevelStore store(std::make_shared<RecombEntryPool>(false, blockEntries));
        std::vector<std::unique_ptr<RecombBaumLevel>> levels;
        for (int m = 0; m < n; ++m) {
            levels.emplace_back(new RecombBaumLevel(*it.input));
            levels.back()->computeLevel(m, s, sums, model, tables, store);
        }
        return store.blockBytes();
    };
    int big = 0, small = 0;
    for (int s = 1; s < 6; ++s) {
        if (bytesOf(s) > bytesOf(big))
            big = s;
        if (bytesOf(s) < bytesOf(small))
            small = s;
    }
    ASSERT_GT(bytesOf(big), bytesOf(small));
    const size_t budget = n * sizeof(RecombBaumLevel) + (bytesOf(small) + bytesOf(big)) / 2;

    // The small sample keeps every level after the big one outgrew the
    // store; once most samples have outgrown it, checkpoints stay.
    RecombSingleBaum full(*it.input, 99, 5, false);
    const auto pool = std::make_shared<RecombEntryPool>(false, blockEntries);
    RecombSingleBaum lean(*it.input, 99, 5, true, budget, pool);
    const struct {
        int sample;
        bool everyLevelAfter;
    } steps[] = {{big, false}, {small, true}, {big, false}, {small, false}};
    for (const auto& step : steps) {
        EXPECT_EQ(allelesOf(lean.sample(step.sample), n), allelesOf(full.sample(step.sample), n)) << step.sample;
        EXPECT_EQ(lean.keptEveryLevel(), step.everyLevelAfter) << step.sample;
    }
    // Keeping checkpoints for good, the sampler leaves no idle blocks behind.
    EXPECT_GT(pool->blockCount(), 0);
    EXPECT_EQ(pool->idleBlockCount(), 0);
    // The tries count for the whole pass: another sampler of it no longer
    // tries the small sample, which one of a pass of its own keeps.
    RecombSingleBaum other(*it.input, 7, 5, true, budget, pool);
    RecombSingleBaum alone(*it.input, 7, 5, true, budget, std::make_shared<RecombEntryPool>(false, blockEntries));
    EXPECT_EQ(allelesOf(other.sample(small), n), allelesOf(alone.sample(small), n));
    EXPECT_FALSE(other.keptEveryLevel());
    EXPECT_TRUE(alone.keptEveryLevel());
}

TEST(RecombSingleBaum, PoolGivesOneTryAtATimeUntilTriesKeepEveryLevel)
{
    using Turn = RecombEntryPool::Turn;
    RecombEntryPool pool(false, 16);
    EXPECT_EQ(pool.startTry(), Turn::Try);
    EXPECT_EQ(pool.startTry(), Turn::Wait);
    pool.finishTry(false);
    // One kept: two at once.
    EXPECT_EQ(pool.startTry(), Turn::Try);
    EXPECT_EQ(pool.startTry(), Turn::Try);
    EXPECT_EQ(pool.startTry(), Turn::Wait);
    std::unique_ptr<RecombEntries> held = pool.take(16);
    pool.giveBack(pool.take(16));
    EXPECT_EQ(pool.idleBlockCount(), 1);
    // One outgrown of two: it takes back the turn one kept gave.
    pool.finishTry(true);
    EXPECT_EQ(pool.startTry(), Turn::Wait);
    pool.finishTry(false);
    EXPECT_EQ(pool.startTry(), Turn::Try);
    // Two of four outgrown is not most of them; three of five is: the idle
    // blocks go, and so do those given back later.
    pool.finishTry(true);
    EXPECT_EQ(pool.startTry(), Turn::Try);
    pool.finishTry(true);
    EXPECT_EQ(pool.startTry(), Turn::Never);
    EXPECT_EQ(pool.idleBlockCount(), 0);
    pool.giveBack(std::move(held));
    EXPECT_EQ(pool.idleBlockCount(), 0);
    EXPECT_EQ(pool.blockCount(), 2);
}

TEST(RecombSingleBaum, CheckpointSlotsStackInOneStore)
{
    RecombLevelStore store(std::make_shared<RecombEntryPool>(false));
    store.keepSlots();
    const auto write = [&](int slot, int n, float value) {
        store.startLevel(slot);
        RecombEntries& entries = store.roomFor(size_t(n));
        const int begin = entries.size();
        for (int j = 0; j < n; ++j)
            entries.fwd[size_t(begin + j)] = value;
        entries.count += n;
        return std::make_pair(&entries, begin);
    };
    const auto slot0 = write(0, 4, 1.0f);
    const auto slot1 = write(1, 20, 2.0f);
    EXPECT_EQ(slot1.first, slot0.first);
    EXPECT_EQ(slot1.second, 4);
    write(2, 3, 3.0f);
    // Writing slot 1 again cuts back to the end of slot 0, not of slot 2;
    // a larger level grows the store, whose earlier slots keep their values.
    const auto again = write(1, 5000, 4.0f);
    EXPECT_EQ(again.second, 4);
    EXPECT_EQ(again.first->size(), 5004);
    for (int j = 0; j < 4; ++j)
        EXPECT_EQ(again.first->fwd[size_t(j)], 1.0f);
    const auto last = write(2, 1, 5.0f);
    EXPECT_EQ(last.second, 5004);
    // After a pass the store starts again at slot 0.
    store.clear();
    EXPECT_EQ(write(0, 2, 6.0f).second, 0);
}

TEST(RecombSingleBaum, SamplersOfOnePassShareTheirBlocks)
{
    const int n = 70;
    const Matrix haps = randomHaps(n, 6, 4);
    const Iteration it(haps, callsOf(haps), 0.01f, 0.02, 0.13);
    const auto blocksAlone = [&](int s) {
        const auto pool = std::make_shared<RecombEntryPool>(false, 128);
        RecombSingleBaum(*it.input, 99, 5, false, RecombSingleBaum::DefaultStoreBudget, pool).sample(s);
        return pool->blockCount();
    };
    // Each sample's blocks go back to the pool, where the other sampler
    // finds them: the pool holds what one sample needs, not their sum.
    const auto pool = std::make_shared<RecombEntryPool>(false, 128);
    RecombSingleBaum a(*it.input, 99, 5, false, RecombSingleBaum::DefaultStoreBudget, pool);
    RecombSingleBaum b(*it.input, 7, 5, false, RecombSingleBaum::DefaultStoreBudget, pool);
    RecombSingleBaum ownA(*it.input, 99, 5, false);
    RecombSingleBaum ownB(*it.input, 7, 5, false);
    int most = 0;
    for (int s : {1, 4, 2, 4}) {
        EXPECT_EQ(allelesOf(a.sample(s), n), allelesOf(ownA.sample(s), n)) << s;
        EXPECT_EQ(allelesOf(b.sample(5 - s), n), allelesOf(ownB.sample(5 - s), n)) << s;
        most = std::max({most, blocksAlone(s), blocksAlone(5 - s)});
        EXPECT_EQ(pool->blockCount(), most) << s;
    }
    EXPECT_GT(most, 10);
}

TEST(RecombSingleBaum, OwnCandidatesOnlyCarryTheSamplesOwnAlleles)
{
    const int n = 30;
    const Matrix haps = randomHaps(n, 5, 12);
    // A step longer than the window leaves no segment to copy from.
    const Iteration it(haps, callsOf(haps), 0.2f, 1e9, 0.13);
    RecombSingleBaum sampler(*it.input, 5, 6, false);
    for (int s = 0; s < 5; ++s) {
        const QList<HapPair> pairs = sampler.sample(s);
        ASSERT_EQ(pairs.size(), 6);
        for (const HapPair& p : pairs) {
            EXPECT_EQ(p.sample(), s);
            for (int m = 0; m < n; ++m) {
                const int own1 = haps[m][2 * s], own2 = haps[m][2 * s + 1];
                const bool straight = p.allele1(m) == own1 && p.allele2(m) == own2;
                const bool swapped = p.allele1(m) == own2 && p.allele2(m) == own1;
                EXPECT_TRUE(straight || swapped) << s << " " << m;
            }
        }
    }
}

TEST(RecombSingleBaum, SameSeedSameDrawsAndPairsInDrawOrder)
{
    const Matrix haps = randomHaps(20, 4, 2);
    const Iteration it(haps, callsOf(haps), 0.05f, 0.01, 0.13);
    RecombSingleBaum a(*it.input, 1234, 3, false);
    RecombSingleBaum b(*it.input, 1234, 3, false);
    const QList<HapPair> first = a.sample(2);
    EXPECT_EQ(allelesOf(first, 20), allelesOf(b.sample(2), 20));
    EXPECT_EQ(allelesOf(a.sample(1), 20), allelesOf(b.sample(1), 20));
    for (const HapPair& p : first) {
        EXPECT_EQ(p.sample(), 2);
        EXPECT_EQ(p.markers(), it.view.markers());
    }
}

TEST(RecombSingleBaum, OneLevelWindowAndNoDraws)
{
    const Matrix haps = {{0, 1, 1, 1}};
    const Iteration it(haps, callsOf(haps), 0.01f, 0.07, 0.13);
    RecombSingleBaum sampler(*it.input, 17, 8, false);
    const QList<HapPair> pairs = sampler.sample(0);
    ASSERT_EQ(pairs.size(), 8);
    for (const HapPair& p : pairs)
        EXPECT_EQ(p.allele1(0) + p.allele2(0), 1);
    RecombSingleBaum none(*it.input, 17, 0, true);
    EXPECT_TRUE(none.sample(1).isEmpty());
}

TEST(RecombSingleBaum, LevelWhereNoCandidateFitsTheDataStillDraws)
{
    // Error rate 0 and a heterozygous call where both own haplotypes carry
    // allele 0: every candidate pair has likelihood 0 at marker 1.
    const Matrix haps = {{0, 1, 1, 1}, {0, 0, 1, 1}, {1, 0, 0, 1}};
    std::vector<std::vector<Call>> calls = callsOf(haps);
    calls[1][0] = {0, 1, false};
    const Iteration it(haps, calls, 0.0f, 1e9, 0.13);
    for (bool lowmem : {false, true}) {
        RecombSingleBaum sampler(*it.input, 3, 10, lowmem);
        const QList<HapPair> pairs = sampler.sample(0);
        ASSERT_EQ(pairs.size(), 10);
        for (const HapPair& p : pairs) {
            EXPECT_EQ(p.allele1(1), 0);
            EXPECT_EQ(p.allele2(1), 0);
            EXPECT_EQ(p.allele1(0) + p.allele2(0), 1);
        }
    }
}

TEST(RecombSingleBaum, GraphWithoutLevelsGivesNoPairs)
{
    const Iteration it(Matrix(), std::vector<std::vector<Call>>{}, 0.01f, 0.07, 0.13);
    RecombSingleBaum sampler(*it.input, 3, 4, true);
    EXPECT_EQ(sampler.nLevels(), 0);
    EXPECT_TRUE(sampler.sample(0).isEmpty());
}
