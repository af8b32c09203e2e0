#include "impute/engine/ibs/IbsIntervalTree.h"

#include "impute/io/ControlLines.h"

IbsIntervalTree::~IbsIntervalTree()
{
    release(m_root);
}

void IbsIntervalTree::release(std::unique_ptr<IbsIntervalNode>& node)
{
    if (!node)
        return;
    release(node->left);
    release(node->right);
    node.reset();
}

void IbsIntervalTree::build(int nMarkers, const QList<IbsSegment>& segments)
{
    release(m_root);
    m_count = 0;
    m_end = nMarkers - 1;
    m_root.reset(new IbsIntervalNode(m_start + (nMarkers - m_start) / 2, nullptr));
    for (const IbsSegment& segment : segments) {
        if (insert(m_root.get(), segment))
            ++m_count;
    }
}

bool IbsIntervalTree::insert(IbsIntervalNode* node, const IbsSegment& segment)
{
    if (segment.start > segment.end)
        return false;
    // A segment outside the range would never settle in a node.
    if (segment.start < m_start || segment.end > m_end)
        exitWithError(QString("identity-by-state segment %1-%2 lies outside the markers %3-%4")
                          .arg(segment.start)
                          .arg(segment.end)
                          .arg(m_start)
                          .arg(m_end));
    while (true) {
        const int c = node->center;
        const int d = node->parent ? qAbs(c - node->parent->center) : (m_end - m_start + 1) / 2;
        const int offset = (d + 1) / 2;
        std::unique_ptr<IbsIntervalNode>* child;
        int childCenter;
        if (segment.end < c) {
            child = &node->left;
            childCenter = c - offset;
        } else if (segment.start > c) {
            child = &node->right;
            childCenter = c + offset;
        } else {
            return node->add(segment);
        }
        if (!*child)
            child->reset(new IbsIntervalNode(childCenter, node));
        node = child->get();
    }
}

bool IbsIntervalTree::covers(const IbsIntervalNode* node, int a, int b) const
{
    while (node) {
        for (auto it = node->byStart.constBegin(); it != node->byStart.constEnd() && it.value().start <= a; ++it) {
            if (it.value().end >= b)
                return true;
        }
        if (a <= node->center && node->center <= b)
            return false;
        node = b < node->center ? node->left.get() : node->right.get();
    }
    return false;
}

void IbsIntervalTree::query(int m, QVector<int>& hits) const
{
    const IbsIntervalNode* node = m_root.get();
    while (node) {
        node->collect(m, hits);
        if (m == node->center)
            break;
        node = m < node->center ? node->left.get() : node->right.get();
    }
}
