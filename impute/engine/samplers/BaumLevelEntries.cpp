/*
 * Normalises a level's forward values and draws traceback entries through groups built on the
 * first draw after clearEntries.
 */
#include "impute/engine/samplers/BaumLevelEntries.h"

int BaumLevelEntries::randomParentEntry(int tuple, double target)
{
    if (!m_groups.isValid())
        m_groups.build(m_childTuple, m_nChildTuples);
    const int j = m_groups.draw(tuple, target, m_fwd);
    // A failed draw returns m_size, one past the last entry.
    return j < 0 ? m_size : j;
}

void BaumLevelEntries::clearEntries()
{
    m_fwd.clear();
    m_parentTuple.clear();
    m_groups.invalidate();
}

void BaumLevelEntries::normalizeEntries(float total)
{
    m_size = m_fwd.size();
    float* fwd = m_fwd.data();
    for (int j = 0; j < m_size; ++j)
        fwd[j] /= total;
    m_sum = total;
}
