#include "impute/engine/ibs/IndexSet.h"

void IndexSet::resize(int n)
{
    // Already that size: clearing is cheaper than refilling n flags.
    if (m_flags.size() == n + 1) {
        clear();
        return;
    }
    m_flags = QVector<char>(n + 1, 0);
    m_members = QVector<int>(n + 1, 0);
    m_size = 0;
}

void IndexSet::clear()
{
    for (int i = 0; i < m_size; ++i)
        m_flags[m_members.at(i)] = 0;
    m_size = 0;
}
