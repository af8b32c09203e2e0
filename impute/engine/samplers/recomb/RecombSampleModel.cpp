#include "impute/engine/samplers/recomb/RecombSampleModel.h"

#include "impute/engine/CachePrefetch.h"
#include "impute/engine/ibs/IbsSets.h"
#include "impute/engine/ibs/IbsSteps.h"
#include "impute/engine/samplers/HmmTrace.h"
#include "impute/io/host/ControlLines.h"

#include <algorithm>
#include <type_traits>

RecombSampleModel::RecombSampleModel(const IbsSets& ibsSets, int sample) : RecombSampleModel(ibsSets)
{
    setSample(sample);
}

RecombSampleModel::RecombSampleModel(const IbsSets& ibsSets)
    : m_ibsSets(ibsSets), m_positions(ibsSets.scaledPositions()), m_margin(ibsSets.margin())
{
    // Every segment end is widened, twice per segment of every sample: the
    // searches are done once per marker here.
    const int n = m_positions.size();
    m_extendedStarts.resize(size_t(n));
    m_extendedEnds.resize(size_t(n));
    for (int m = 0; m < n; ++m) {
        m_extendedStarts[size_t(m)] = lowerBoundPosition(m_positions, 0, m_positions.at(m) - m_margin);
        const double t = m_positions.at(m) + m_margin;
        const int i = lowerBoundPosition(m_positions, 0, t);
        m_extendedEnds[size_t(m)] = (i == n || m_positions.at(i) > t) ? i - 1 : i;
    }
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
    m_log.reset(segments.nHaplotypes > 65536);
    // A window without markers has no levels to query.
    if (m_nMarkers > 0) {
        m_tree1.build(m_nMarkers, ibsIntervals(2 * sample, segments.hap1));
        m_tree2.build(m_nMarkers, ibsIntervals(2 * sample + 1, segments.hap2));
    }
}

QVector<IbsSegment> RecombSampleModel::ibsIntervals(int h, const QVector<IbsSegment>& segments)
{
    m_spans.reset(m_nMarkers, segments);
    QVector<IbsSegment> result;
    result.reserve(segments.size() + 1);
    result.append(IbsSegment(h, 0, m_nMarkers - 1));
    // Segments come by start, so the spans' searches move forward: a cursor
    // per kind of query replaces a binary search per segment.
    Spans::Cursor widened;
    Spans::Cursor own;
    for (const IbsSegment& s : segments) {
        int a = extendedStart(s.start);
        if (m_spans.covers(a, s.end, widened))
            a = s.start;
        int b = extendedEnd(s.end);
        if (m_spans.covers(s.start, b, own))
            b = s.end;
        result.append(IbsSegment(s.hap, a, b));
    }
    return result;
}

void RecombSampleModel::Spans::reset(int nMarkers, const QVector<IbsSegment>& segments)
{
    m_starts.clear();
    m_maxEnds.clear();
    m_order.clear();
    bool sorted = true;
    for (const IbsSegment& s : segments) {
        if (s.start > s.end)
            continue;
        if (s.start < 0 || s.end >= nMarkers)
            exitWithError(QString("identity-by-state segment %1-%2 lies outside the markers 0-%3")
                              .arg(s.start)
                              .arg(s.end)
                              .arg(nMarkers - 1));
        sorted = sorted && (m_order.empty() || m_order.back().first <= s.start);
        m_order.push_back({s.start, s.end});
    }
    // Segment lists come sorted by start from the search; others are sorted here.
    if (!sorted)
        std::sort(m_order.begin(), m_order.end());
    int maxEnd = -1;
    for (const std::pair<int, int>& span : m_order) {
        maxEnd = qMax(maxEnd, span.second);
        m_starts.push_back(span.first);
        m_maxEnds.push_back(maxEnd);
    }
}

bool RecombSampleModel::Spans::covers(int a, int b, Cursor& cursor) const
{
    // The segments starting at or before a are a prefix of the start order:
    // its length is found from the last query's onwards, or anew for a
    // query before it.
    const int n = int(m_starts.size());
    int end = cursor.end;
    if (a < cursor.key) {
        end = int(std::upper_bound(m_starts.begin(), m_starts.end(), a) - m_starts.begin());
    } else {
        while (end < n && m_starts[size_t(end)] <= a)
            ++end;
    }
    cursor.key = a;
    cursor.end = end;
    return end > 0 && m_maxEnds[size_t(end - 1)] >= b;
}

int RecombSampleModel::extendedStart(int start) const
{
    return m_extendedStarts[size_t(start)];
}

int RecombSampleModel::extendedEnd(int end) const
{
    return m_extendedEnds[size_t(end)];
}

// Runs for every identity-by-state haplotype of every level of every
// sample, so the tree's hits go straight to the level's path edges, with
// their width chosen once per level. The edges are gathered first and then
// put in the set together: hundreds of hits fall on a few edges, and testing
// each against the set's flags, a load from a byte just stored, was most of
// the time. A haplotype's entries of a block of levels share a cache line,
// but the paths outgrow the caches: at a block's last level each hit
// prefetches its haplotype's line of the next block, where nearly the same
// haplotypes are hit next.
void RecombSampleModel::collectEdges(int m, const IbsIntervalTree& tree, IndexSet& set)
{
    set.clear();
    const IbsPaths& paths = m_ibsSets.paths();
    const bool lastOfBlock = m + 1 < paths.nLevels() && paths.blockStart(m + 1) == m + 1;
    const char* next = nullptr;
    size_t nextStride = 0;
    if (lastOfBlock) {
        paths.visitLevel(m + 1, [&](const auto* level, int shift) {
            next = reinterpret_cast<const char*>(level);
            nextStride = sizeof(*level) << shift;
        });
    }
    if (m_hitEdges.size() < size_t(tree.count()))
        m_hitEdges.resize(size_t(tree.count()));
    paths.visitLevel(m, [&](const auto* level, int shift) {
        using Edge = std::remove_const_t<std::remove_pointer_t<decltype(level)>>;
        Edge* edges = reinterpret_cast<Edge*>(m_hitEdges.data());
        int n = 0;
        if (lastOfBlock) {
            tree.forEachHit(m, [&](int h) {
                prefetchLine(next + size_t(h) * nextStride);
                edges[n++] = level[size_t(h) << shift];
            });
        } else {
            tree.forEachHit(m, [&](int h) { edges[n++] = level[size_t(h) << shift]; });
        }
        set.addAll(edges, n);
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
    if (m < m_log.levels()) {
        m_log.restore(m, m_set1, m_set2);
        return;
    }
    collectEdges(m, m_tree1, m_set1);
    collectEdges(m, m_tree2, m_set2);
    if (m_keepCandidates && m == m_log.levels())
        m_log.append(m_set1, m_set2);
}
