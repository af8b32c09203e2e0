#include "impute/engine/ibs/IbsIntervalTree.h"

#include "impute/io/ControlLines.h"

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
        m_nodeOfSegment.push_back(nodeOf(segment));
        m_byStart.push_back(segment);
    }
    std::vector<int>& order = m_order;
    order.resize(m_byStart.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    std::sort(order.begin(), order.end(), [this](int a, int b) {
        if (m_nodeOfSegment[size_t(a)] != m_nodeOfSegment[size_t(b)])
            return m_nodeOfSegment[size_t(a)] < m_nodeOfSegment[size_t(b)];
        return IbsSegment::lessByStart(m_byStart[size_t(a)], m_byStart[size_t(b)]);
    });
    for (int i : order) {
        const IbsSegment& s = m_byStart[size_t(i)];
        const int node = m_nodeOfSegment[size_t(i)];
        // Equal segments settle in the same node and sort next to each other.
        if (!m_byEnd.empty() && m_byEnd.back() == s)
            continue;
        IbsIntervalNode& n = m_nodes[size_t(node)];
        if (n.size == 0)
            n.first = int(m_byEnd.size());
        ++n.size;
        m_byEnd.push_back(s);
    }
    m_count = int(m_byEnd.size());
    m_byStart = m_byEnd;
    for (const IbsIntervalNode& n : m_nodes)
        std::sort(m_byEnd.begin() + n.first, m_byEnd.begin() + n.first + n.size, IbsSegment::lessByEnd);
}

int IbsIntervalTree::child(int node, bool right)
{
    const IbsIntervalNode& n = m_nodes[size_t(node)];
    const int existing = right ? n.right : n.left;
    if (existing >= 0)
        return existing;
    const int d = n.parent >= 0 ? qAbs(n.center - m_nodes[size_t(n.parent)].center) : (m_end - m_start + 1) / 2;
    const int offset = (d + 1) / 2;
    IbsIntervalNode c;
    c.center = right ? n.center + offset : n.center - offset;
    c.parent = node;
    const int index = int(m_nodes.size());
    (right ? m_nodes[size_t(node)].right : m_nodes[size_t(node)].left) = index;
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
        for (int i = 0; i < n.size && s[i].start <= a; ++i) {
            if (s[i].end >= b)
                return true;
        }
        // Every covering segment would contain the center and sit here.
        if (a <= n.center && n.center <= b)
            return false;
        node = b < n.center ? n.left : n.right;
    }
    return false;
}

void IbsIntervalTree::query(int m, QVector<int>& hits) const
{
    int node = m_nodes.empty() ? -1 : 0;
    while (node >= 0) {
        const IbsIntervalNode& n = m_nodes[size_t(node)];
        // Every segment of the node contains its center, so one side of m
        // decides, and the walk stops at the first segment that misses m.
        if (n.center < m) {
            const IbsSegment* s = m_byEnd.data() + n.first;
            for (int i = 0; i < n.size && s[i].end >= m; ++i)
                hits.append(s[i].hap);
        } else {
            const IbsSegment* s = m_byStart.data() + n.first;
            for (int i = 0; i < n.size && s[i].start <= m; ++i)
                hits.append(s[i].hap);
        }
        if (m == n.center)
            break;
        node = m < n.center ? n.left : n.right;
    }
}

bool IbsIntervalTree::contains(const IbsSegment& segment) const
{
    for (const IbsSegment& s : m_byStart) {
        if (s == segment)
            return true;
    }
    return false;
}
