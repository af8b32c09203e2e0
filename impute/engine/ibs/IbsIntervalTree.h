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
    void query(int m, QVector<int>& hits) const
    {
        forEachHit(m, [&hits](int hap) { hits.append(hap); });
    }
    // Calls visit(hap) for every stored segment containing m, in the order
    // query() lists them. Inline: the recombination sampler visits every
    // segment of every level, and the visit is a few instructions.
    template <typename Visit>
    void forEachHit(int m, Visit visit) const
    {
        int node = m_nodes.empty() ? -1 : 0;
        while (node >= 0) {
            const IbsIntervalNode& n = m_nodes[size_t(node)];
            // Every segment of the node contains its center, so one side of
            // m decides, and the hits are a prefix of that side's order:
            // one loop reads a key and visits, so that only its end is a
            // mispredicted branch. The node is read into locals first: a
            // visit that stores bytes could alias it, and the loop would
            // read it again after every hit.
            const int center = n.center;
            const int size = n.size;
            const size_t first = size_t(n.first);
            const int next = m < center ? n.left : n.right;
            if (center < m) {
                const int* key = m_endKeys.data() + first;
                const int* hap = m_endHaps.data() + first;
                for (int i = 0; i < size && key[i] >= m; ++i)
                    visit(hap[i]);
            } else {
                const int* key = m_startKeys.data() + first;
                const int* hap = m_startHaps.data() + first;
                for (int i = 0; i < size && key[i] <= m; ++i)
                    visit(hap[i]);
            }
            if (m == center)
                break;
            node = next;
        }
    }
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
    // The same orders as plain arrays for point queries: starts and
    // haplotypes in by-start order, ends and haplotypes in by-end order.
    std::vector<int> m_startKeys;
    std::vector<int> m_startHaps;
    std::vector<int> m_endKeys;
    std::vector<int> m_endHaps;
    std::vector<int> m_nodeOfSegment;      // scratch of build
    std::vector<int> m_groupEnds;          // scratch of build: segments by node
    IbsSegmentSorter m_sorter;             // scratch of build
};
