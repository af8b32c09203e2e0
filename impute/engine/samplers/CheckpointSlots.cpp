/*
 * Deals out store slots in a triangular pattern: each wrap in next() restarts one slot higher and
 * so leaves one more checkpoint behind. startForward() must follow any change of count(), because
 * it derives the current slot from it.
 */
#include "impute/engine/samplers/CheckpointSlots.h"

#include <QtGlobal>

#include <cmath>

CheckpointSlots::CheckpointSlots(int nLevels, bool lowmem, size_t storeBudget)
    : m_checkpointCount(int(std::sqrt(8.0 * qMax(0, nLevels) + 1.0) * 0.5) + 2),
      m_levelCount(qMax(0, nLevels)),
      m_count(lowmem && storeBudget == 0 ? m_checkpointCount : qMax(0, nLevels)),
      m_budgeted(lowmem && storeBudget > 0 && m_checkpointCount < nLevels),
      m_budget(storeBudget)
{
}

void CheckpointSlots::dropToCheckpoints()
{
    m_count = m_checkpointCount;
    m_budgeted = false;
}

void CheckpointSlots::keepEveryLevel()
{
    Q_ASSERT(m_budget > 0);
    m_count = m_levelCount;
    m_budgeted = true;
}

void CheckpointSlots::startForward()
{
    m_base = -1;
    m_cur = m_count - 1;
}

int CheckpointSlots::next()
{
    ++m_cur;
    // With 6 slots, levels 0 to 5 take slots 0 to 5, level 6 takes slot 1 and level 11 slot 2.
    if (m_cur == m_count) {
        ++m_base;
        m_cur = m_base;
    }
    Q_ASSERT(m_cur < m_count);
    return m_cur;
}
