#include "impute/engine/ibs/IndexSet.h"

void IndexSet::resize(int n)
{
    // Already that size: clearing is cheaper than refilling n flags.
    if (int(m_flags.size()) == n + 1) {
        clear();
        return;
    }
    m_flags.assign(size_t(n + 1), 0);
    // One more than values: addEach writes one past the members.
    m_members.assign(size_t(n + 2), 0);
    m_size = 0;
}

void IndexSet::clear()
{
    for (int i = 0; i < m_size; ++i)
        m_flags[size_t(m_members[size_t(i)])] = 0;
    m_size = 0;
}
