/*
 * Finds, level by level, the graph edges that one sample's two haplotypes may occupy. setSample
 * builds one interval tree per haplotype from its identity-by-state segments, and setLevel then
 * queries both trees to refill the two edge sets. setSample must therefore run before setLevel,
 * and both put the cursor fields back to their start.
 */
#include "impute/engine/ibs/RecombSampleModel.h"

#include "impute/engine/samplers/HmmTrace.h"
#include "impute/engine/ibs/IbsSets.h"
#include "impute/engine/ibs/IbsSteps.h"

RecombSampleModel::RecombSampleModel(const IbsSets& ibsSets, int sample) : RecombSampleModel(ibsSets)
{
    setSample(sample);
}

RecombSampleModel::RecombSampleModel(const IbsSets& ibsSets)
    : m_ibsSets(ibsSets), m_positions(ibsSets.scaledPositions()), m_margin(ibsSets.margin())
{
}

void RecombSampleModel::setSample(int sample)
{
    HmmTrace::instance().beginSample(sample);
    const IbsSets::SampleSegments segments = m_ibsSets.sampleSegments(sample);
    m_nMarkers = segments.nMarkers;
    m_set1.resize(segments.nHaplotypes);
    m_set2.resize(segments.nHaplotypes);
    m_level = -1;
    m_i1 = 0;
    m_i2 = 0;
    m_x = -1;
    m_y = -1;
    m_swapPending = false;
    // A window without markers has no levels to query.
    if (m_nMarkers > 0) {
        m_tree1.build(m_nMarkers, ibsIntervals(2 * sample, segments.hap1));
        m_tree2.build(m_nMarkers, ibsIntervals(2 * sample + 1, segments.hap2));
    }
}

// The haplotype's own index h comes first and spans the whole window, so a query at any level has
// at least one hit. Each segment is then widened by the margin at either end, but an end stays put
// when the raw tree already covers the widened stretch.
QVector<IbsSegment> RecombSampleModel::ibsIntervals(int h, const QVector<IbsSegment>& segments)
{
    IbsIntervalTree& raw = m_raw;
    // Must hold the unwidened segments before the loop, which tests every widening against them.
    raw.build(m_nMarkers, segments);
    QVector<IbsSegment> result;
    result.reserve(segments.size() + 1);
    result.append(IbsSegment(h, 0, m_nMarkers - 1));
    for (const IbsSegment& s : segments) {
        int a = extendedStart(s.start);
        if (raw.covers(a, s.end))
            a = s.start;
        int b = extendedEnd(s.end);
        if (raw.covers(s.start, b))
            b = s.end;
        result.append(IbsSegment(s.hap, a, b));
    }
    return result;
}

int RecombSampleModel::extendedStart(int start) const
{
    return lowerBoundPosition(m_positions, 0, m_positions.at(start) - m_margin);
}

int RecombSampleModel::extendedEnd(int end) const
{
    const double t = m_positions.at(end) + m_margin;
    const int i = lowerBoundPosition(m_positions, 0, t);
    return (i == m_nMarkers || m_positions.at(i) > t) ? i - 1 : i;
}

// Runs for every identity-by-state haplotype of every level of every
// sample, so the tree's hits go straight to the level's row of path edges
// and into the set, with the row's width chosen once per level.
void RecombSampleModel::collectEdges(int m, const IbsIntervalTree& tree, IndexSet& set)
{
    set.clear();
    m_ibsSets.paths().visitRow(m, [&](const auto* row) {
        set.addEach([&](auto add) { tree.forEachHit(m, [&](int h) { add(int(row[h])); }); });
    });
}

void RecombSampleModel::setLevel(int m)
{
    m_level = m;
    m_i1 = 0;
    m_i2 = 0;
    m_x = -1;
    m_y = -1;
    m_swapPending = false;
    collectEdges(m, m_tree1, m_set1);
    collectEdges(m, m_tree2, m_set2);
}
