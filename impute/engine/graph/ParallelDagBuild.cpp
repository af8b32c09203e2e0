/*
 * Builds graphs from weighted haplotype pairs, either one after another or side by side on
 * separate threads, and returns freed heap pages once the building is done. Side by side, the
 * calling thread builds a graph too and then joins the others before anything is returned.
 */
#include "impute/engine/graph/ParallelDagBuild.h"

#include "impute/engine/FreedMemory.h"
#include "impute/io/model/HapPairs.h"

#include <algorithm>
#include <thread>

ImmutableDag buildDag(const HapPairs& pairs, const QVector<float>& hapWeights, int lookAhead,
                      float scale, int nThreads)
{
    ImmutableDag graph(pairs, hapWeights, lookAhead, scale, nThreads);
    returnFreedPages();
    return graph;
}

std::vector<ImmutableDag> buildDags(const HapPairs& pairs, const QVector<float>& hapWeights,
                                    int lookAhead, const std::vector<float>& scales,
                                    int nThreads)
{
    const int nGraphs = int(scales.size());
    // Sized before any thread starts, so each build assigns to its own element and the vector
    // never reallocates under them.
    std::vector<ImmutableDag> graphs(scales.size());
    if (nThreads <= 1 || nGraphs <= 1) {
        for (int g = 0; g < nGraphs; ++g)
            graphs[size_t(g)] = ImmutableDag(pairs, hapWeights, lookAhead, scales[size_t(g)], nThreads);
        returnFreedPages();
        return graphs;
    }
    // Graph g gets an equal share of the threads, the first ones one more
    // while some are left; graph 0 is built on the calling thread.
    auto share = [&](int g) { return std::max(1, nThreads / nGraphs + (g < nThreads % nGraphs)); };
    // 8 threads over 3 graphs give shares of 3, 3 and 2; with fewer threads than graphs, each
    // build still gets 1.
    std::vector<std::thread> others;
    // g is captured by value because the loop goes on changing it; the references stay valid since
    // the threads are joined below.
    for (int g = 1; g < nGraphs; ++g)
        others.emplace_back([&, g]() {
            graphs[size_t(g)] = ImmutableDag(pairs, hapWeights, lookAhead, scales[size_t(g)], share(g));
        });
    graphs[0] = ImmutableDag(pairs, hapWeights, lookAhead, scales[0], share(0));
    for (std::thread& other : others)
        other.join();
    returnFreedPages();
    return graphs;
}
