// One sampling (forward pass plus traceback of 4 draws) of an individual, a
// duo or a trio over a graph built from simulated haplotypes, with every
// level kept (lowmem off, or lowmem within its store budget) or with
// checkpoints (lowmem with no budget).
#include "bench/MosaicHaplotypes.h"
#include "impute/engine/graph/ImmutableDag.h"
#include "impute/engine/samplers/DuoBaum.h"
#include "impute/engine/samplers/SingleBaum.h"
#include "impute/engine/samplers/TrioBaum.h"
#include "impute/io/model/HapPairs.h"
#include "impute/io/model/SplicedGL.h"
#include "impute/io/model/StreamRecord.h"
#include "impute/io/model/TargRecord.h"

#include <benchmark/benchmark.h>

namespace {

const int nMarkers = 1000;
const int nSamples = 500;

struct Panel {
    SampleSet samples;
    QList<HapPair> pairs;
    QList<TargRecord> records;
};

// Haplotypes as mosaics of 100 ancestors; every third sample is the
// offspring of the two before it. The target records hold the same genotypes
// unphased.
Panel simulatedPanel(unsigned seed)
{
    // The same seed yields the same panel, so each kind and store combination is measured on
    // identical haplotypes and a graph built from them.
    std::mt19937 random(seed);
    Panel panel;
    for (int i = 0; i < nSamples; ++i)
        panel.samples.add(i);

    MosaicHaplotypes haplotypes(random, 100, nMarkers);
    QList<QList<int>> haps;
    // Sample i owns entries 2 * i and 2 * i + 1, so the list must hold two haplotypes per sample
    // in sample order.
    for (int h = 0; h < 2 * nSamples; ++h)
        haps.append(haplotypes.next());
    // Each child takes the first haplotype of either parent without recombination: sample 2 gets
    // entries 0 and 2 in its places 4 and 5. With 500 samples the last child is 497, and samples
    // 498 and 499 belong to no trio.
    for (int i = 2; i < nSamples; i += 3) {
        haps[2 * i] = haps[2 * (i - 2)];
        haps[2 * i + 1] = haps[2 * (i - 1)];
    }

    QList<Marker> markerList;
    for (int m = 0; m < nMarkers; ++m) {
        StreamRecord stream;
        stream.chrom = "chr1";
        stream.pos = 10000 + 137 * m;
        stream.alleles = {"A", "G"};
        for (int i = 0; i < nSamples; ++i) {
            stream.allele1.append(haps[2 * i][m]);
            stream.allele2.append(haps[2 * i + 1][m]);
            stream.phased.append(false);
        }
        TargRecord record(panel.samples);
        record.fromStreamRecord(stream);
        panel.records.append(record);
        markerList.append(record);
    }
    const MarkerList markers(markerList);
    for (int i = 0; i < nSamples; ++i)
        panel.pairs.append(HapPair(markers, panel.samples, i, haps[2 * i], haps[2 * i + 1]));
    return panel;
}

// The values of both enums travel through the benchmark's integer arguments and are cast back in
// BaumSample.
enum Kind { Single, Duo, Trio };
enum Store { AllLevels, LowMemoryWithinBudget, Checkpoints };

void BaumSample(benchmark::State& state)
{
    const Kind kind = Kind(state.range(0));
    const Store store = Store(state.range(1));
    const bool lowmem = store != AllLevels;
    // Only a zero budget together with lowmem asks for checkpoints; AllLevels also passes the
    // default budget, but with lowmem off.
    const size_t budget = store == Checkpoints ? 0 : CheckpointSlots::DefaultStoreBudget;
    const Panel panel = simulatedPanel(2024);
    const HapPairs pairs(panel.pairs, false);
    const ImmutableDag dag(pairs, QVector<float>(2 * nSamples, 1.0f), 500, 0.8f);
    const SplicedGL gl(panel.samples, panel.records);
    // All three samplers are built whichever kind is measured. They stay outside the timed loop,
    // as do the panel and the graph, so the reported time covers the sample calls alone.
    SingleBaum single(dag, gl, 12345, 4, lowmem, budget);
    DuoBaum duo(dag, gl, 12345, 4, lowmem, budget);
    TrioBaum trio(dag, gl, 12345, 4, lowmem, budget);
    int family = 0;
    for (auto _ : state) {
        // Trios lie in consecutive samples, parents first: family 1 has parents 3 and 4 and
        // offspring 5.
        const int offspring = 3 * family + 2;
        switch (kind) {
        case Single:
            benchmark::DoNotOptimize(single.sample(offspring));
            break;
        case Duo:
            benchmark::DoNotOptimize(duo.sample(offspring - 2, offspring));
            break;
        case Trio:
            benchmark::DoNotOptimize(trio.sample(offspring - 2, offspring - 1, offspring));
            break;
        }
        // Wraps after 166 families, so the highest offspring index is 3 * 165 + 2 = 497, still
        // inside the panel.
        family = (family + 1) % (nSamples / 3);
    }
    state.counters["totalEdges"] = double(dag.totalEdges());
    state.counters["maxEdges"] = dag.maxEdges();
}

}  // namespace

BENCHMARK(BaumSample)
    ->ArgsProduct({{Single, Duo, Trio}, {AllLevels, LowMemoryWithinBudget, Checkpoints}})
    ->ArgNames({"kind", "store"})
    ->Unit(benchmark::kMillisecond);
