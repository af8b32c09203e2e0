#include "impute/engine/ibs/IbsPartition.h"

IbsPartition::IbsPartition(int nHaplotypes, int none)
    : m_none(none), m_values(nHaplotypes, none), m_marked(nHaplotypes, 0)
{
}

int IbsPartition::mark(int hap, int value)
{
    const int old = m_values.at(hap);
    if (old == m_none)
        m_marked[m_count++] = hap;
    m_values[hap] = value;
    return old;
}

void IbsPartition::reset()
{
    for (int i = 0; i < m_count; ++i)
        m_values[m_marked.at(i)] = m_none;
    m_count = 0;
}
