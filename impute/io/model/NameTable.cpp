/*
 * A new name takes the list's size before the append as its index, which keeps map and list in
 * step; only indexOf adds names.
 */
#include "impute/io/model/NameTable.h"

int NameTable::indexOf(const QByteArray& name)
{
    auto it = m_indices.constFind(name);
    if (it != m_indices.constEnd())
        return it.value();
    const int index = m_names.size();
    m_indices.insert(name, index);
    m_names.append(name);
    return index;
}

int NameTable::lookup(const QByteArray& name) const
{
    return m_indices.value(name, -1);
}

QByteArray NameTable::name(int index) const
{
    return index >= 0 && index < m_names.size() ? m_names.at(index) : QByteArray();
}
