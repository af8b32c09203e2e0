#pragma once

#include "impute/engine/ibs/IbsIntervalNode.h"
#include "impute/engine/ibs/IbsSegment.h"

#include <QList>
#include <QVector>

#include <memory>

// A centred interval tree of segments over the levels 0..nMarkers-1: a point
// query visits one path and reads only the segments that contain the point.
class IbsIntervalTree {
public:
    IbsIntervalTree() = default;
    IbsIntervalTree(const IbsIntervalTree&) = delete;
    IbsIntervalTree& operator=(const IbsIntervalTree&) = delete;
    ~IbsIntervalTree();

    // Replaces the content with the distinct segments of the list.
    void build(int nMarkers, const QList<IbsSegment>& segments);
    // False when an equal segment is already stored.
    bool insert(IbsIntervalNode* node, const IbsSegment& segment);
    // Whether some stored segment at or below node spans a..b.
    bool covers(const IbsIntervalNode* node, int a, int b) const;
    bool covers(int a, int b) const { return covers(m_root.get(), a, b); }
    // Appends the haplotype of every stored segment containing m.
    void query(int m, QVector<int>& hits) const;
    // Frees the node's subtree, children first.
    static void release(std::unique_ptr<IbsIntervalNode>& node);

    int start() const { return m_start; }
    int end() const { return m_end; }
    int count() const { return m_count; }
    const IbsIntervalNode* root() const { return m_root.get(); }

private:
    int m_start = 0;
    int m_end = -1;
    int m_count = 0;
    std::unique_ptr<IbsIntervalNode> m_root;
};
