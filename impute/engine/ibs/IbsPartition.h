#pragma once

#include <cstddef>
#include <vector>

// Per-haplotype values of one segment search with a record of which
// haplotypes left the unmarked value, so that a reset costs the number of
// marked haplotypes rather than the number of haplotypes.
class IbsPartition {
public:
    static constexpr int Unmarked = -2147483647 - 1;

    explicit IbsPartition(int nHaplotypes = 0, int none = Unmarked);

    // Sets the haplotype's value and returns the previous one. Inline: the
    // segment search marks every member of the searched haplotype's group
    // in every step.
    int mark(int hap, int value)
    {
        const int old = m_values[hap];
        if (old == m_none)
            m_marked[m_count++] = hap;
        m_values[hap] = value;
        return old;
    }
    void reset();
    // n haplotypes, all unmarked; storage is kept when the size is the same.
    void resize(int nHaplotypes);

    int none() const { return m_none; }
    int value(int hap) const { return m_values[hap]; }
    int size() const { return int(m_values.size()); }
    int count() const { return m_count; }
    // The i-th haplotype marked since the last reset, i < count().
    int markedAt(int i) const { return m_marked[i]; }

private:
    int m_none;
    std::vector<int> m_values;
    std::vector<int> m_marked;
    int m_count = 0;
};
