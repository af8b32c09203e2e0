#pragma once

#include "impute/engine/ibs/IbsIntervalNode.h"
#include "impute/engine/ibs/IbsSegment.h"

#include <QList>
#include <QVector>

#include <vector>

// A centred interval tree of segments over the levels 0..nMarkers-1: a point
// query visits one path and reads only the segments that contain the point.
// Nodes and segments live in flat arrays (each node's segments sorted by
// start and, separately, by end) that keep their storage when the tree is
// rebuilt, so one tree serves every sample of a sampler.
class IbsIntervalTree {
public:
    // Replaces the content with the distinct segments of the list.
    void build(int nMarkers, const QVector<IbsSegment>& segments);
    // Whether some stored segment spans a..b.
    bool covers(int a, int b) const;
    // Appends the haplotype of every stored segment containing m.
    void query(int m, QVector<int>& hits) const;
    bool contains(const IbsSegment& segment) const;

    int start() const { return m_start; }
    int end() const { return m_end; }
    int count() const { return m_count; }
    // Null before the first build.
    const IbsIntervalNode* root() const { return m_nodes.empty() ? nullptr : &m_nodes.front(); }

private:
    // The node whose center lies within the segment, created on the way.
    int nodeOf(const IbsSegment& segment);
    int child(int node, bool right);

    int m_start = 0;
    int m_end = -1;
    int m_count = 0;
    std::vector<IbsIntervalNode> m_nodes;  // the root first
    std::vector<IbsSegment> m_byStart;     // grouped by node, by-start order within
    std::vector<IbsSegment> m_byEnd;       // grouped by node, by-end order within
    std::vector<int> m_nodeOfSegment;      // scratch of build
    std::vector<int> m_order;              // scratch of build
};
