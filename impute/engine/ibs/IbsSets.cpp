#include "impute/engine/ibs/IbsSets.h"

#include "impute/engine/graph/ImmutableDag.h"
#include "impute/io/ControlLines.h"
#include "impute/io/SampleHapPairs.h"

namespace {
QList<double> scaled(const QList<double>& positions)
{
    QList<double> result;
    result.reserve(positions.size());
    for (double p : positions)
        result.append(p * 0.2);
    return result;
}
}

IbsSets::IbsSets(const ImmutableDag& dag, const SampleHapPairs& pairs, double step, double margin)
    : m_paths(dag.nLevels(), 2 * pairs.samples().size(), [&dag](int m) { return dag.nEdges(m); }),
      m_pairs(pairs), m_dag(dag), m_scaledPositions(scaled(dag.levelPositions())), m_margin(margin)
{
    const int H = m_paths.nHaplotypes();
    const int nLevels = dag.nLevels();
    if (nLevels > 0) {
        for (int h = 0; h < H; ++h) {
            // The graph was built from these pairs, so every haplotype has a
            // path; a missing edge means graph and pairs disagree.
            int node = 0;
            for (int m = 0; m < nLevels; ++m) {
                const int edge = dag.outEdgeBySymbol(m, node, pairs.allele(m, h));
                if (edge < 0)
                    exitWithError(QString("haplotype %1 has no path through the graph at marker %2")
                                      .arg(h)
                                      .arg(m));
                m_paths.setEdge(m, h, edge);
                node = dag.childNode(m, edge);
            }
        }
    }
    m_steps = IbsSteps(pairs, m_scaledPositions, step);
}

QList<IbsSegment> IbsSets::haplotypeSegments(int h) const
{
    QList<IbsSegment> segments;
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
