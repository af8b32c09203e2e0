/*
 * Builds one segment per entry of starts, in order, so ends must be at least as long.
 */
#include "impute/engine/imputation/RefHapSegments.h"

RefHapSegments::RefHapSegments(const RefHapPairs& panel, const QVector<int>& starts,
                               const QVector<int>& ends)
    : starts(starts), ends(ends), refPairs(panel)
{
    for (int k = 0; k < starts.size(); ++k)
        segments.append(RefHapSegment(panel, starts[k], ends[k]));
}
