// Building and merging a haplotype graph from simulated haplotypes.
// Run one size per process to read its peak memory, e.g.
//   bench_dag_build --benchmark_filter=DagBuild/2000
#include "impute/engine/ImmutableDag.h"
#include "impute/io/HapPairs.h"
#include "impute/io/Marker.h"
#include "impute/io/SampleSet.h"

#include <benchmark/benchmark.h>
#include <random>
#include <sys/resource.h>

namespace {

const int nMarkers = 500;

// Haplotypes as mosaics of ancestral haplotypes: each copies one of 200
// ancestors, switching with probability 0.02 per marker, with mutations at
// rate 0.002. Markers are biallelic with skewed ancestral frequencies.
HapPairs simulatedPairs(int nHaplotypes, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    QList<Marker> markerList;
    for (int m = 0; m < nMarkers; ++m) {
        Marker marker;
        marker.setPosition(0, 10000 + 137 * m, QByteArray("rs") + QByteArray::number(m));
        marker.addAllele("A");
        marker.addAllele("G");
        markerList.append(marker);
    }
    const MarkerList markers(markerList);

    const int nAncestors = 200;
    QVector<QVector<int>> ancestors(nAncestors, QVector<int>(nMarkers));
    for (int m = 0; m < nMarkers; ++m) {
        const double freq = 0.02 + 0.48 * uniform(random) * uniform(random);
        for (QVector<int>& a : ancestors)
            a[m] = uniform(random) < freq ? 1 : 0;
    }
    auto haplotype = [&]() {
        QList<int> alleles;
        int source = int(random() % nAncestors);
        for (int m = 0; m < nMarkers; ++m) {
            if (uniform(random) < 0.02)
                source = int(random() % nAncestors);
            const int a = ancestors[source][m];
            alleles.append(uniform(random) < 0.002 ? 1 - a : a);
        }
        return alleles;
    };

    SampleSet samples;
    for (int i = 0; i < nHaplotypes / 2; ++i)
        samples.add(i);
    QList<HapPair> pairs;
    for (int i = 0; i < nHaplotypes / 2; ++i) {
        const QList<int> h1 = haplotype();
        pairs.append(HapPair(markers, samples, i, h1, haplotype()));
    }
    return HapPairs(pairs, false);
}

void DagBuild(benchmark::State& state)
{
    const int nHaplotypes = int(state.range(0));
    const HapPairs pairs = simulatedPairs(nHaplotypes, 2024);
    const QVector<float> weights(nHaplotypes, 1.0f);
    qint64 edges = 0;
    int maxEdges = 0;
    for (auto _ : state) {
        const ImmutableDag dag(pairs, weights, 500, 0.8f);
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

}  // namespace

BENCHMARK(DagBuild)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(1);
