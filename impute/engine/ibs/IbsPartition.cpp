/*
 * Starts every haplotype unmarked and returns there by undoing the recorded marks.
 */
#include "impute/engine/ibs/IbsPartition.h"

IbsPartition::IbsPartition(int nHaplotypes, int none)
    : m_none(none), m_values(size_t(nHaplotypes), none), m_marked(size_t(nHaplotypes), 0)
{
}

void IbsPartition::reset()
{
    for (int i = 0; i < m_count; ++i)
        m_values[size_t(m_marked[size_t(i)])] = m_none;
    m_count = 0;
}

void IbsPartition::resize(int nHaplotypes)
{
    // Undoing the marks first leaves nothing more to do when the size is unchanged.
    reset();
    if (size() == nHaplotypes)
        return;
    m_values.assign(size_t(nHaplotypes), m_none);
    m_marked.assign(size_t(nHaplotypes), 0);
}
