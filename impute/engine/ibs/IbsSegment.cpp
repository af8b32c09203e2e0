#include "impute/engine/ibs/IbsSegment.h"

#include <algorithm>

void pruneSegments(QList<IbsSegment>& segments, int margin)
{
    std::stable_sort(segments.begin(), segments.end(), [](const IbsSegment& a, const IbsSegment& b) {
        if (a.start != b.start)
            return a.start < b.start;
        if (a.end != b.end)
            return a.end > b.end;
        return a.hap < b.hap;
    });

    QList<IbsSegment> open;
    QList<IbsSegment> kept;
    for (const IbsSegment& r : qAsConst(segments)) {
        bool contained = false;
        for (int i = 0; i < open.size();) {
            const IbsSegment& o = open.at(i);
            if (o.end <= r.start) {
                open.removeAt(i);
                continue;
            }
            if (r.start - o.start >= margin && o.end - r.end >= margin) {
                contained = true;
                break;
            }
            ++i;
        }
        if (!contained) {
            open.append(r);
            kept.append(r);
        }
    }
    segments = kept;
}
