/*
 * Files each segment under the first node on its way down from the root whose center it contains,
 * and answers span and membership questions from the result. build starts from a lone root, lets
 * nodeOf and child add nodes as segments need them, then lays the segments out group by group.
 * Until it has run, covers finds no node and returns false.
 */
#include "impute/engine/ibs/IbsIntervalTree.h"

#include "impute/io/host/ControlLines.h"

#include <algorithm>

void IbsIntervalTree::build(int nMarkers, const QVector<IbsSegment>& segments)
{
    m_count = 0;
    m_end = nMarkers - 1;
    m_nodes.clear();
    m_byStart.clear();
    m_byEnd.clear();
    m_nodeOfSegment.clear();
    IbsIntervalNode root;
    root.center = m_start + (nMarkers - m_start) / 2;
    m_nodes.push_back(root);

    // Place every segment, then group by node and sort within each group.
    for (const IbsSegment& segment : segments) {
        if (segment.start > segment.end)
            continue;
        // A segment outside the range would never settle in a node.
        if (segment.start < m_start || segment.end > m_end)
            exitWithError(QString("identity-by-state segment %1-%2 lies outside the markers %3-%4")
                              .arg(segment.start)
                              .arg(segment.end)
                              .arg(m_start)
                              .arg(m_end));
        // nodeOf may append nodes, so the node count is final only after this loop.
        m_nodeOfSegment.push_back(nodeOf(segment));
        m_byStart.push_back(segment);
    }
    // Group by node (counting sort: nodes are few), then sort each group by
    // start; the segments themselves are sorted, not indices to them, so
    // the comparisons read neighbouring memory.
    std::vector<int>& offsets = m_groupEnds;
    offsets.assign(m_nodes.size() + 1, 0);
    for (int node : m_nodeOfSegment)
        ++offsets[size_t(node) + 1];
    // Running sums turn counts into group starts: sizes 2, 0, 3 give 0, 2, 2, 5, and the scatter
    // below moves the first three on to the ends 2, 2, 5.
    for (size_t k = 1; k < offsets.size(); ++k)
        offsets[k] += offsets[k - 1];
    m_byEnd.resize(m_byStart.size());
    for (size_t i = 0; i < m_byStart.size(); ++i)
        m_byEnd[size_t(offsets[size_t(m_nodeOfSegment[i])]++)] = m_byStart[i];
    // offsets[k] is now the end of node k's group.
    IbsSegmentSorter& sorter = m_sorter;
    sorter.setBounds(m_byEnd.data(), m_byEnd.data() + m_byEnd.size());
    size_t kept = 0;
    for (size_t node = 0, first = 0; node < m_nodes.size(); first = size_t(offsets[node]), ++node) {
        const auto begin = m_byEnd.begin() + std::ptrdiff_t(first);
        const auto end = m_byEnd.begin() + offsets[node];
        sorter.sort(&*begin, &*begin + (end - begin), IbsSegmentSorter::ByStart);
        // Equal segments settle in the same node and sort next to each other.
        IbsIntervalNode& n = m_nodes[node];
        n.first = int(kept);
        for (auto it = begin; it != end; ++it) {
            // The size test keeps a node's first segment from being compared with the previous
            // node's last. Writing at kept never overtakes reading, so compacting in place loses
            // nothing.
            if (n.size > 0 && m_byEnd[kept - 1] == *it)
                continue;
            m_byEnd[kept++] = *it;
            ++n.size;
        }
    }
    m_byEnd.resize(kept);
    m_count = int(m_byEnd.size());
    // Copied before the by-end sort, so first and size describe the same group in both arrays.
    m_byStart = m_byEnd;
    for (const IbsIntervalNode& n : m_nodes)
        sorter.sort(m_byEnd.data() + n.first, m_byEnd.data() + n.first + n.size, IbsSegmentSorter::ByEnd);
    m_startKeys.resize(m_byStart.size());
    m_startHaps.resize(m_byStart.size());
    m_endKeys.resize(m_byEnd.size());
    m_endHaps.resize(m_byEnd.size());
    for (size_t i = 0; i < m_byStart.size(); ++i) {
        m_startKeys[i] = m_byStart[i].start;
        m_startHaps[i] = m_byStart[i].hap;
        m_endKeys[i] = m_byEnd[i].end;
        m_endHaps[i] = m_byEnd[i].hap;
    }
}

int IbsIntervalTree::child(int node, bool right)
{
    const IbsIntervalNode& n = m_nodes[size_t(node)];
    const int existing = right ? n.right : n.left;
    if (existing >= 0)
        return existing;
    const int d = n.parent >= 0 ? qAbs(n.center - m_nodes[size_t(n.parent)].center) : (m_end - m_start + 1) / 2;
    // Halving rounds up, so a distance of 1 still gives an offset of 1. Eight markers give root
    // center 4, then 2 and 6, then 1, 3, 5 and 7.
    const int offset = (d + 1) / 2;
    IbsIntervalNode c;
    c.center = right ? n.center + offset : n.center - offset;
    c.parent = node;
    const int index = int(m_nodes.size());
    (right ? m_nodes[size_t(node)].right : m_nodes[size_t(node)].left) = index;
    // Appending can move the nodes, so n must not be read after it.
    m_nodes.push_back(c);
    return index;
}

int IbsIntervalTree::nodeOf(const IbsSegment& segment)
{
    int node = 0;
    while (true) {
        const int c = m_nodes[size_t(node)].center;
        if (segment.end < c)
            node = child(node, false);
        else if (segment.start > c)
            node = child(node, true);
        else
            return node;
    }
}

bool IbsIntervalTree::covers(int a, int b) const
{
    int node = m_nodes.empty() ? -1 : 0;
    while (node >= 0) {
        const IbsIntervalNode& n = m_nodes[size_t(node)];
        const IbsSegment* s = m_byStart.data() + n.first;
        // Starts ascend, so the first one past a ends the scan; ends follow no order across
        // different starts, so each is tested.
        for (int i = 0; i < n.size && s[i].start <= a; ++i) {
            if (s[i].end >= b)
                return true;
        }
        // Every covering segment would contain the center and sit here.
        if (a <= n.center && n.center <= b)
            return false;
        // Here a..b misses the center, so a spanning segment not held by this node lies on the
        // same side.
        node = b < n.center ? n.left : n.right;
    }
    return false;
}

bool IbsIntervalTree::contains(const IbsSegment& segment) const
{
    for (const IbsSegment& s : m_byStart) {
        if (s == segment)
            return true;
    }
    return false;
}
