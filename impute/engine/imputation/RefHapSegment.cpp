#include "impute/engine/imputation/RefHapSegment.h"

#include "impute/engine/imputation/HapPartition.h"

RefHapSegment::RefHapSegment(const RefHapPairs& panel, int start, int end)
    : refPairs(panel), first(start), last(end)
{
    HapPartition partition(panel, start, end);
    groups = partition.groups();
    // Sized first because representatives() takes the number of groups from this vector's size.
    representative = QVector<int>(partition.nGroups(), -1);
    representative = representatives();
}

QVector<int> RefHapSegment::representatives() const
{
    QVector<int> result(representative.size(), -1);
    for (int h = 0; h < groups.size(); ++h) {
        // Haplotypes come in ascending order and only the first of a group is kept: groups 0, 1, 0
        // give representatives 0 and 1.
        if (result[groups[h]] < 0)
            result[groups[h]] = h;
    }
    return result;
}
