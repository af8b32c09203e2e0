#include "impute/engine/ibs/IbsSets.h"

#include "impute/engine/graph/ImmutableDag.h"
#include "impute/engine/threads/PoolTasks.h"
#include "impute/io/host/ControlLines.h"
#include "impute/io/model/SampleHapPairs.h"

#include <utility>
#include <vector>

namespace {
// Paths in blocks of 64 levels: the recombination sampler follows each
// sample's few hundred identity-by-state haplotypes level by level, and a
// haplotype's byte-wide entries of a block then fill one cache line.
const int PathBlockShift = 6;

QList<double> scaled(const QList<double>& positions)
{
    QList<double> result;
    result.reserve(positions.size());
    for (double p : positions)
        result.append(p * 0.2);
    return result;
}
}

IbsSets::IbsSets(const ImmutableDag& dag, const SampleHapPairs& pairs, double step, double margin,
                 int nThreads)
    : m_paths(dag.nLevels(), 2 * pairs.samples().size(), [&dag](int m) { return dag.nEdges(m); },
              PathBlockShift),
      m_pairs(pairs), m_dag(dag), m_scaledPositions(scaled(dag.levelPositions())), m_margin(margin)
{
    tracePaths(nThreads);
    m_steps = IbsSteps(pairs, m_scaledPositions, step, nThreads);
}

void IbsSets::tracePaths(int nThreads)
{
    const int H = m_paths.nHaplotypes();
    const int nLevels = m_dag.nLevels();
    if (nLevels == 0)
        return;
    // Ranges of haplotypes on the pool; each range walks the graph level by
    // level, so that one level's edges stay in cache for all its haplotypes.
    const int nRanges = PoolTasks::rangeCount(H, nThreads, 16);
    // Per range: its first haplotype without a path and the level it ends at.
    std::vector<std::pair<int, int>> lost(size_t(nRanges), {-1, -1});
    PoolTasks::run(nThreads, nRanges, [&](int k) {
        const int begin = PoolTasks::rangeBegin(H, nRanges, k);
        const int end = PoolTasks::rangeBegin(H, nRanges, k + 1);
        std::vector<int> nodes(size_t(end - begin), 0);
        for (int m = 0; m < nLevels; ++m) {
            const DagLevel& level = m_dag.dagLevel(m);
            for (int h = begin; h < end; ++h) {
                int& node = nodes[size_t(h - begin)];
                if (node < 0)
                    continue;
                const int edge = level.outEdgeBySymbol(node, m_pairs.allele(m, h));
                if (edge < 0) {
                    node = -1;
                    if (lost[size_t(k)].first < 0 || h < lost[size_t(k)].first)
                        lost[size_t(k)] = {h, m};
                    continue;
                }
                m_paths.setEdge(m, h, edge);
                node = level.childNode(edge);
            }
        }
    });
    // The graph was built from these pairs, so every haplotype has a path; a
    // missing edge means graph and pairs disagree.
    for (const std::pair<int, int>& first : lost) {
        if (first.first >= 0)
            exitWithError(QString("haplotype %1 has no path through the graph at marker %2")
                              .arg(first.first)
                              .arg(first.second));
    }
}

QVector<IbsSegment> IbsSets::haplotypeSegments(int h) const
{
    QVector<IbsSegment> segments;
    m_steps.ibsSegments(h, segments);
    pruneSegments(segments, 1);
    return segments;
}

IbsSets::SampleSegments IbsSets::sampleSegments(int sample) const
{
    SampleSegments result;
    result.nMarkers = m_pairs.nMarkers();
    result.nHaplotypes = 2 * m_pairs.samples().size();
    result.hap1 = haplotypeSegments(2 * sample);
    result.hap2 = haplotypeSegments(2 * sample + 1);
    return result;
}
