/*
 * Keeps a node's segments in two orders, refusing one already held, and lists the haplotypes whose
 * segments contain a level.
 */
#include "impute/engine/ibs/IbsIntervalNode.h"

bool IbsIntervalNode::add(const IbsSegment& segment)
{
    const StartKey key{segment};
    if (byStart.contains(key))
        return false;
    byStart.insert(key, segment);
    byEnd.insert(EndKey{segment}, segment);
    return true;
}

void IbsIntervalNode::collect(int m, QVector<int>& hits) const
{
    // Every held segment contains the center, so one side of m decides.
    if (center < m) {
        // The walk stops at the first end below m, so it relies on byEnd running from the largest
        // end down.
        for (auto it = byEnd.constBegin(); it != byEnd.constEnd() && it.value().end >= m; ++it)
            hits.append(it.value().hap);
    } else {
        for (auto it = byStart.constBegin(); it != byStart.constEnd() && it.value().start <= m; ++it)
            hits.append(it.value().hap);
    }
}
