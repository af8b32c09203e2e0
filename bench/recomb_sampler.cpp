// One RecombSingleBaum sampling (segment search, forward pass and traceback
// of 4 draws) for one sample, over a graph and identity-by-state data built
// from simulated haplotypes of 2,000 and 20,000 haplotypes over 300 markers,
// and of 2,000 haplotypes over 6,000 markers, where the low-memory store
// outgrows its budget and levels are recomputed from checkpoints, and of
// 1,000 haplotypes over 12,000 markers, whose graph outgrows the caches as a
// real panel's does, so that each sample reads its levels cold. Time per
// iteration is the time per sample. Run one size per process to read its
// peak memory, e.g.
//   bench_recomb_sampler --benchmark_filter=RecombSample/20000
#include "bench/MosaicHaplotypes.h"
#include "impute/engine/graph/ImmutableDag.h"
#include "impute/engine/ibs/IbsSets.h"
#include "impute/engine/samplers/recomb/RecombModelInput.h"
#include "impute/engine/samplers/recomb/RecombSingleBaum.h"
#include "impute/io/model/SampleHapPairs.h"
#include "impute/io/model/SplicedGL.h"
#include "impute/io/model/StreamRecord.h"
#include "impute/io/model/TargRecord.h"
#include "impute/io/streams/ImputeOpts.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <map>
#include <memory>

namespace {

// A window as a (4.1) iteration sees it: haplotypes as mosaics of 200
// ancestors, every sample a target whose calls are its own haplotypes
// unphased, the graph built from the haplotypes, and the segment data.
struct Window {
    SampleSet samples;
    SplicedGL view;
    SampleHapPairs pairs;
    std::unique_ptr<ImmutableDag> dag;
    ImputeOpts options;
    std::unique_ptr<IbsSets> ibs;
    std::unique_ptr<RecombModelInput> input;

    Window(int nHaplotypes, int nMarkers)
    {
        const int nSamples = nHaplotypes / 2;
        std::mt19937 random(2024);
        for (int i = 0; i < nSamples; ++i)
            samples.add(i);
        MosaicHaplotypes haplotypes(random, 200, nMarkers);
        QList<QList<int>> haps;
        for (int h = 0; h < nHaplotypes; ++h)
            haps.append(haplotypes.next());

        QList<TargRecord> records;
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
            TargRecord record(samples);
            record.fromStreamRecord(stream);
            records.append(record);
            markerList.append(record);
        }
        view = SplicedGL(samples, records);
        QList<HapPair> pairList;
        for (int i = 0; i < nSamples; ++i)
            pairList.append(HapPair(view.markers(), samples, i, haps[2 * i], haps[2 * i + 1]));
        pairs = SampleHapPairs(samples, pairList, false);
        dag.reset(new ImmutableDag(pairs, QVector<float>(nHaplotypes, 1.0f), options.dagLookAhead(),
                                   options.singleDagScale()));
        ibs.reset(new IbsSets(*dag, pairs, double(options.ibsStep()), double(options.ibsMargin())));
        input.reset(new RecombModelInput(*ibs, options, view, false));
    }
};

// Built once per size and shared by the lowmem variants: building the graph
// of 20,000 haplotypes takes far longer than the samplings measured.
const Window& window(int nHaplotypes, int nMarkers)
{
    static std::map<std::pair<int, int>, std::unique_ptr<Window>> windows;
    std::unique_ptr<Window>& w = windows[{nHaplotypes, nMarkers}];
    if (!w)
        w.reset(new Window(nHaplotypes, nMarkers));
    return *w;
}

void RecombSample(benchmark::State& state)
{
    const Window& w = window(int(state.range(0)), int(state.range(2)));
    const bool lowmem = state.range(1) != 0;
    RecombSingleBaum sampler(*w.input, 12345, 4, lowmem);
    const int nSamples = w.samples.size();
    int sample = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(sampler.sample(sample));
        // Spread over the panel: neighbouring samples share ancestors alike.
        sample = (sample + 97) % nSamples;
    }
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peakRSS_MB"] = double(usage.ru_maxrss) / 1024.0;
    state.counters["totalEdges"] = double(w.dag->totalEdges());
    state.counters["maxEdges"] = w.dag->maxEdges();
    state.counters["everyLevel"] = sampler.keptEveryLevel() ? 1 : 0;
}

}  // namespace

BENCHMARK(RecombSample)
    ->Args({2000, 0, 300})
    ->Args({2000, 1, 300})
    ->Args({20000, 0, 300})
    ->Args({20000, 1, 300})
    ->Args({2000, 1, 6000})
    ->Args({1000, 0, 12000})
    ->ArgNames({"haplotypes", "lowmem", "markers"})
    ->Unit(benchmark::kMillisecond);
