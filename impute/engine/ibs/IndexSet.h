#pragma once

#include <QVector>

// A set of small non-negative integers in order of first insertion; clearing
// costs the number of members, and a repeated value costs one test.
class IndexSet {
public:
    // Room for the values 0..n; the set becomes empty.
    void resize(int n);
    // False when v is already a member.
    bool add(int v)
    {
        Q_ASSERT(v >= 0 && v < m_flags.size());
        char& flag = m_flags.data()[v];
        if (flag)
            return false;
        m_members.data()[m_size++] = v;
        flag = 1;
        return true;
    }
    void clear();

    int at(int i) const { return m_members.constData()[i]; }
    int size() const { return m_size; }
    bool contains(int v) const { return v >= 0 && v < m_flags.size() && m_flags.constData()[v] != 0; }

private:
    QVector<char> m_flags;
    QVector<int> m_members;
    int m_size = 0;
};
