// Imputation of one target haplotype over a reference panel of 1,000 or 5,000
// haplotypes and 20,000 reference markers, one in ten of them typed.
#include "impute/engine/imputation/LSImputeData.h"
#include "impute/engine/imputation/LSImputeHmm.h"
#include "impute/io/model/HapPair.h"
#include "impute/io/model/MarkerList.h"
#include "impute/io/model/RefHapPairs.h"
#include "impute/io/model/RefRecord.h"
#include "impute/io/model/SampleHapPairs.h"
#include "impute/io/model/SampleSet.h"
#include "impute/io/model/StreamRecord.h"

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <random>
#include <vector>

namespace {

// Times imputing one target haplotype and building the window data that imputation works from.
// Setup simulates reference and target haplotypes from the same founders, packs the full reference
// into a panel, and keeps only the typed markers for the target view. setupFor caches one Setup
// per panel size, and both benchmarks obtain their LSImputeData from it.
constexpr int kMarkers = 20000;
constexpr int kTypedEvery = 10;
constexpr int kTargetSamples = 4;

SampleSet samplesOf(int n)
{
    SampleSet set;
    for (int s = 0; s < n; ++s)
        set.add(s);
    return set;
}

// Haplotypes as mosaics of 100 founders, switching about every 200 markers,
// with rare mutations: realistic numbers of distinct sequences per segment.
std::vector<std::vector<quint8>> mosaics(std::mt19937& rng, const std::vector<std::vector<quint8>>& founders,
                                         int count)
{
    // Starts from zeroed haplotypes and fills them one after another from the shared generator, so
    // changing count also changes whatever the caller draws next.
    std::vector<std::vector<quint8>> haps(count, std::vector<quint8>(kMarkers));
    const int nFounders = int(founders.size());
    for (int h = 0; h < count; ++h) {
        int f = int(rng() % nFounders);
        for (int j = 0; j < kMarkers; ++j) {
            if (rng() % 200 == 0)
                f = int(rng() % nFounders);
            // A mutation flips the copied allele, which works because founders hold only 0 and 1.
            // At one in 500, a haplotype carries about 40 of them.
            haps[h][j] = rng() % 500 == 0 ? quint8(1 - founders[f][j]) : founders[f][j];
        }
    }
    return haps;
}

// The same haplotypes appear in two forms: panel has them at all 20000 markers, refOnTarget at the
// typed ones. targetToRef maps a typed marker to its panel index, so entry 3 is 35. nRefHaps must
// be even, because haplotypes are read in pairs.
struct Setup
{
    RefHapPairs panel;
    SampleHapPairs refOnTarget;
    SampleHapPairs targetView;
    QList<int> targetToRef;

    explicit Setup(int nRefHaps)
    {
        std::mt19937 rng(2024);
        std::vector<std::vector<quint8>> founders(100, std::vector<quint8>(kMarkers));
        for (auto& f : founders)
            for (auto& a : f)
                a = quint8(rng() % 3 == 0);
        // Reference and targets copy the same founders, so target haplotypes share long stretches
        // with the panel. The order of the two calls matters for repeatable data, as both draw
        // from rng.
        const auto ref = mosaics(rng, founders, nRefHaps);
        const auto targ = mosaics(rng, founders, 2 * kTargetSamples);

        const SampleSet refSamples = samplesOf(nRefHaps / 2);
        QList<RefRecord> records;
        int pos = 1000000;
        for (int j = 0; j < kMarkers; ++j) {
            // Each step is 1 to 1000, so positions strictly increase and the panel spans about 10
            // million bases.
            pos += 1 + int(rng() % 1000);
            StreamRecord s;
            s.chrom = "1";
            s.pos = pos;
            s.alleles = {"A", "C"};
            for (int h = 0; h < nRefHaps; h += 2) {
                s.allele1.append(ref[h][j]);
                s.allele2.append(ref[h + 1][j]);
                s.phased.append(true);
            }
            RefRecord record(refSamples);
            record.fromStreamRecord(s);
            records.append(record);
        }
        panel = RefHapPairs(refSamples, records);

        QList<Marker> typed;
        // Starts in the middle of the first group of ten: 5, 15, 25 and so on to 19995, which
        // makes 2000 typed markers.
        for (int j = kTypedEvery / 2; j < kMarkers; j += kTypedEvery) {
            typed.append(records[j]);
            targetToRef.append(j);
        }
        const MarkerList targetMarkers(typed);
        // Sample s owns haplotypes 2s and 2s + 1. Only the columns listed in targetToRef are
        // taken, so that list must be complete before the first call.
        auto pairsOf = [&](const SampleSet& samples, const std::vector<std::vector<quint8>>& haps) {
            QList<HapPair> pairs;
            for (int s = 0; s < samples.size(); ++s) {
                QList<int> a1, a2;
                for (int j : qAsConst(targetToRef)) {
                    a1.append(haps[2 * s][j]);
                    a2.append(haps[2 * s + 1][j]);
                }
                pairs.append(HapPair(targetMarkers, samples, s, a1, a2));
            }
            return pairs;
        };
        refOnTarget = SampleHapPairs(refSamples, pairsOf(refSamples, ref), false);
        const SampleSet targSamples = samplesOf(kTargetSamples);
        targetView = SampleHapPairs(targSamples, pairsOf(targSamples, targ), false);
    }

    LSImputeData data() const
    {
        return LSImputeData(panel, refOnTarget, targetToRef, targetView, 0.005f, 1000000.0f,
                            0.0001f, 1e-6);
    }
};

// Simulating a panel is costly, so it happens once per size and outside the timed loops. The Setup
// sits behind a pointer in a static map, so the returned reference stays valid when another size
// is added.
const Setup& setupFor(int nRefHaps)
{
    static std::map<int, std::unique_ptr<Setup>> setups;
    auto& slot = setups[nRefHaps];
    if (!slot)
        slot.reset(new Setup(nRefHaps));
    return *slot;
}

void BM_ImputeOneHaplotype(benchmark::State& state)
{
    const int nRefHaps = int(state.range(0));
    // 0: every cluster kept; 1: low memory within the default store budget;
    // 2: low memory with checkpoints only.
    const int mode = int(state.range(1));
    const LSImputeData data = setupFor(nRefHaps).data();
    // Mode 2 passes a store budget of 0, and modes 0 and 1 pass the default. data is declared
    // first and so outlives hmm.
    LSImputeHmm hmm(data, mode != 0, mode == 2 ? 0 : LSImputeHmm::DefaultStoreBudget);
    int hap = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(hmm.impute(hap));
        // Cycles through the 8 target haplotypes, so the mean time does not rest on a single one
        // once enough iterations run.
        hap = (hap + 1) % (2 * kTargetSamples);
    }
    state.counters["clusters"] = data.nClusters();
}

// Built once per window and shared by every worker.
void BM_BuildWindowData(benchmark::State& state)
{
    const Setup& setup = setupFor(int(state.range(0)));
    // The temporary is destroyed within the iteration, so the time covers freeing the window data
    // as well as building it.
    for (auto _ : state)
        benchmark::DoNotOptimize(setup.data());
}

} // namespace

// The second argument is the mode read in BM_ImputeOneHaplotype, from 0 to 2, although its label
// is lowmem.
BENCHMARK(BM_ImputeOneHaplotype)
    ->ArgNames({"refHaps", "lowmem"})
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Args({1000, 2})
    ->Args({5000, 0})
    ->Args({5000, 1})
    ->Args({5000, 2})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildWindowData)->ArgName("refHaps")->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);
