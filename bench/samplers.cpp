// One SingleBaum sampling (forward pass plus traceback of 4 draws) for one
// sample over a graph built from simulated haplotypes.
#include "bench/MosaicHaplotypes.h"
#include "impute/engine/graph/ImmutableDag.h"
#include "impute/engine/samplers/SingleBaum.h"
#include "impute/io/HapPairs.h"
#include "impute/io/SplicedGL.h"
#include "impute/io/StreamRecord.h"
#include "impute/io/TargRecord.h"

#include <benchmark/benchmark.h>

namespace {

const int nMarkers = 1000;
const int nSamples = 500;

struct Panel {
    SampleSet samples;
    QList<HapPair> pairs;
    QList<TargRecord> records;
};

// Haplotypes as mosaics of 100 ancestors; the target records hold the same
// genotypes unphased.
Panel simulatedPanel(unsigned seed)
{
    std::mt19937 random(seed);
    Panel panel;
    for (int i = 0; i < nSamples; ++i)
        panel.samples.add(i);

    MosaicHaplotypes haplotypes(random, 100, nMarkers);
    QList<QList<int>> haps;
    for (int h = 0; h < 2 * nSamples; ++h)
        haps.append(haplotypes.next());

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

void SingleBaumSample(benchmark::State& state)
{
    const bool lowmem = state.range(0) != 0;
    const Panel panel = simulatedPanel(2024);
    const HapPairs pairs(panel.pairs, false);
    const ImmutableDag dag(pairs, QVector<float>(2 * nSamples, 1.0f), 500, 0.8f);
    const SplicedGL gl(panel.samples, panel.records);
    SingleBaum sampler(dag, gl, 12345, 4, lowmem);
    int sample = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(sampler.sample(sample));
        sample = (sample + 1) % nSamples;
    }
    state.counters["totalEdges"] = double(dag.totalEdges());
    state.counters["maxEdges"] = dag.maxEdges();
}

}  // namespace

BENCHMARK(SingleBaumSample)->Arg(0)->Arg(1)->ArgNames({"lowmem"})->Unit(benchmark::kMillisecond);
