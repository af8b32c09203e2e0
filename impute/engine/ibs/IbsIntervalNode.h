#pragma once

#include "impute/engine/ibs/IbsSegment.h"

#include <QMap>
#include <QVector>

#include <memory>

// One node of a centred interval tree: the segments that contain its center
// and no ancestor's, held both by start and by end so that a point query
// stops at the first segment that misses the point.
class IbsIntervalNode {
public:
    // Map keys in the by-start and by-end orders of segments.
    struct StartKey {
        IbsSegment s;
        bool operator<(const StartKey& o) const { return IbsSegment::lessByStart(s, o.s); }
    };
    struct EndKey {
        IbsSegment s;
        bool operator<(const EndKey& o) const { return IbsSegment::lessByEnd(s, o.s); }
    };

    IbsIntervalNode(int center, IbsIntervalNode* parent) : center(center), parent(parent) {}

    // False when an equal segment is already held.
    bool add(const IbsSegment& segment);
    // Appends the haplotype of every held segment that contains m.
    void collect(int m, QVector<int>& hits) const;

    int center;
    QMap<StartKey, IbsSegment> byStart;
    QMap<EndKey, IbsSegment> byEnd;
    IbsIntervalNode* parent;
    std::unique_ptr<IbsIntervalNode> left;
    std::unique_ptr<IbsIntervalNode> right;
};
