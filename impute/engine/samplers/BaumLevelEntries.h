#pragma once

#include "impute/engine/samplers/EntryGroups.h"

#include <QVector>

// The forward entries of one sampler level and their traceback index, shared
// by the single, duo and trio levels; each level adds its own edge columns.
class BaumLevelEntries {
public:
    // The first entry whose running fwd sum reaches r; size-1 when none
    // does (0 for an empty level).
    int randomEntry(double r) const { return firstEntryReaching(m_fwd, r); }
    // Among the entries leading into node tuple t of the next level, the
    // first whose running fwd sum reaches target; on a floating-point
    // shortfall the last of them.
    int randomParentEntry(int tuple, double target);

    int size() const { return m_size; }
    float fwd(int j) const { return m_fwd.at(j); }
    float sum() const { return m_sum; }
    // Position of the entry's parent node tuple in the sums it was built from.
    int parentTuple(int j) const { return m_parentTuple.at(j); }

protected:
    // Empties the entries before a level is rebuilt.
    void clearEntries();
    // Divides every entry by total, which becomes the level's sum.
    void normalizeEntries(float total);

    int m_size = 0;
    QVector<float> m_fwd;
    float m_sum = 0.0f;

    // Traceback index: entries grouped by their child node tuple.
    QVector<int> m_parentTuple;
    QVector<int> m_childTuple;
    int m_nChildTuples = 0;
    EntryGroups m_groups;
};
