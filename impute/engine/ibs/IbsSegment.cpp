#include "impute/engine/ibs/IbsSegment.h"

#include <algorithm>
#include <climits>

void pruneSegments(QVector<IbsSegment>& segments, int margin)
{
    std::stable_sort(segments.begin(), segments.end(), [](const IbsSegment& a, const IbsSegment& b) {
        if (a.start != b.start)
            return a.start < b.start;
        if (a.end != b.end)
            return a.end > b.end;
        return a.hap < b.hap;
    });

    // A kept segment that has closed (ends at or before r's start) can
    // contain no later segment either, since starts only grow. So r is
    // dropped exactly when some kept segment starting at least margin
    // before it reaches past r's start and at least margin beyond its end.
    // Kept starts grow too, so those candidates are a growing prefix of the
    // kept list, and only the largest end among them matters.
    QVector<IbsSegment> kept;
    kept.reserve(segments.size());
    int prefix = 0;
    int prefixEnd = INT_MIN;
    for (const IbsSegment& r : qAsConst(segments)) {
        while (prefix < kept.size() && kept.at(prefix).start <= r.start - margin)
            prefixEnd = qMax(prefixEnd, kept.at(prefix++).end);
        const bool contained = prefixEnd > r.start && prefixEnd - r.end >= margin;
        if (!contained)
            kept.append(r);
    }
    segments = kept;
}
