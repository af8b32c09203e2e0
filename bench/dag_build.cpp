// Building and merging a haplotype graph from simulated haplotypes.
// Run one size per process to read its peak memory, e.g.
//   bench_dag_build --benchmark_filter=DagBuild/2000/1
// The second argument is the number of threads; the graph is the same for
// every thread count. DagBuildWindow builds over a window several times
// longer than the look-ahead, as a phasing window is: levels are made and
// finished all along, e.g. DagBuildWindow/1000/5000/1 for 1,000
// haplotypes over 5,000 markers on one thread. DagBuildFile/1 builds the
// haplotypes of the file DAG_BENCH_HAPLOTYPES names (a line per marker, a
// 0 or 1 per haplotype, e.g. from `bcftools query -f '[%GT]\n' | tr -d '|/'`
// on a real panel), each taken COPIES times (4, as the worker samples each
// individual), on one thread; skipped without the file. WALK_CHAINS=1 walks
// the single-edge chains level by level instead of jumping along them.
#include "bench/MosaicHaplotypes.h"
#include "impute/engine/graph/DagBuilder.h"
#include "impute/engine/graph/ImmutableDag.h"
#include "impute/engine/graph/ParallelDagBuild.h"
#include "impute/io/model/HapPairs.h"
#include "impute/io/model/Marker.h"
#include "impute/io/model/SampleSet.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Haplotypes as mosaics of 200 ancestors.
HapPairs simulatedPairs(int nHaplotypes, unsigned seed, int nMarkers = 500)
{
    std::mt19937 random(seed);
    QList<Marker> markerList;
    for (int m = 0; m < nMarkers; ++m) {
        Marker marker;
        marker.setPosition(0, 10000 + 137 * m, QByteArray("rs") + QByteArray::number(m));
        marker.addAllele("A");
        marker.addAllele("G");
        markerList.append(marker);
    }
    const MarkerList markers(markerList);

    MosaicHaplotypes haplotypes(random, 200, nMarkers);

    SampleSet samples;
    for (int i = 0; i < nHaplotypes / 2; ++i)
        samples.add(i);
    QList<HapPair> pairs;
    for (int i = 0; i < nHaplotypes / 2; ++i) {
        const QList<int> h1 = haplotypes.next();
        pairs.append(HapPair(markers, samples, i, h1, haplotypes.next()));
    }
    return HapPairs(pairs, false);
}

// Builds the graph of every haplotype of pairs, each with weight one, once
// per iteration, and reports its size and the process's peak memory.
void timeBuilds(benchmark::State& state, const HapPairs& pairs, int nHaplotypes, int nThreads)
{
    const QVector<float> weights(nHaplotypes, 1.0f);
    // WALK_CHAINS=1: judgements walk single-edge chains level by level.
    const bool walkChains = std::getenv("WALK_CHAINS") && std::atoi(std::getenv("WALK_CHAINS")) == 1;
    qint64 edges = 0;
    int maxEdges = 0;
    for (auto _ : state) {
        const ImmutableDag dag = walkChains
            ? ImmutableDag(pairs.markers(), DagBuilder(pairs, weights, 500, 0.8f, nThreads,
                                                       DagBuilder::defaultMinVisitsPerTask, true,
                                                       false)
                                                .levels())
            : buildDag(pairs, weights, 500, 0.8f, nThreads);
        edges = dag.totalEdges();
        maxEdges = dag.maxEdges();
        benchmark::DoNotOptimize(edges);
    }
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peakRSS_MB"] = double(usage.ru_maxrss) / 1024.0;
    state.counters["totalEdges"] = double(edges);
    state.counters["maxEdges"] = double(maxEdges);
}

// The haplotypes of a 0/1 text file, each repeated `copies` times.
HapPairs pairsFromFile(const char* path, int copies, int* nHaplotypes)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.push_back(line);
    QList<Marker> markerList;
    for (size_t m = 0; m < lines.size(); ++m) {
        Marker marker;
        marker.setPosition(0, 10000 + 137 * int(m), QByteArray("rs") + QByteArray::number(int(m)));
        marker.addAllele("A");
        marker.addAllele("G");
        markerList.append(marker);
    }
    const MarkerList markers(markerList);
    const int n = lines.empty() ? 0 : int(lines[0].size());
    *nHaplotypes = n * copies;
    SampleSet samples;
    for (int i = 0; i < *nHaplotypes / 2; ++i)
        samples.add(i);
    QList<HapPair> pairs;
    for (int i = 0; i < *nHaplotypes / 2; ++i) {
        QList<int> h[2];
        for (int k = 0; k < 2; ++k) {
            const int column = (2 * i + k) % n;
            for (const std::string& line : lines)
                h[k].append(line[size_t(column)] == '1');
        }
        pairs.append(HapPair(markers, samples, i, h[0], h[1]));
    }
    return HapPairs(pairs, false);
}

void DagBuildFile(benchmark::State& state)
{
    const char* path = std::getenv("DAG_BENCH_HAPLOTYPES");
    if (!path) {
        state.SkipWithError("DAG_BENCH_HAPLOTYPES names no file");
        return;
    }
    const char* copies = std::getenv("COPIES");
    int nHaplotypes = 0;
    const HapPairs pairs = pairsFromFile(path, copies ? std::atoi(copies) : 4, &nHaplotypes);
    timeBuilds(state, pairs, nHaplotypes, int(state.range(0)));
}

void DagBuild(benchmark::State& state)
{
    const int nHaplotypes = int(state.range(0));
    timeBuilds(state, simulatedPairs(nHaplotypes, 2024), nHaplotypes, int(state.range(1)));
}

void DagBuildWindow(benchmark::State& state)
{
    const int nHaplotypes = int(state.range(0));
    timeBuilds(state, simulatedPairs(nHaplotypes, 2024, int(state.range(1))), nHaplotypes,
               int(state.range(2)));
}

}  // namespace

BENCHMARK(DagBuildWindow)
    ->Args({400, 5000, 1})
    ->Args({1000, 5000, 1})
    ->Args({10000, 1000, 1})
    ->Args({1000, 5000, 4})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

BENCHMARK(DagBuildFile)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(DagBuild)
    ->Args({2000, 1})
    ->Args({2000, 4})
    ->Args({20000, 1})
    ->Args({20000, 4})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
