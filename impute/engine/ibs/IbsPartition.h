#pragma once

#include <QVector>

// Per-haplotype values of one segment search with a record of which
// haplotypes left the unmarked value, so that a reset costs the number of
// marked haplotypes rather than the number of haplotypes.
class IbsPartition {
public:
    static constexpr int Unmarked = -2147483647 - 1;

    explicit IbsPartition(int nHaplotypes = 0, int none = Unmarked);

    // Sets the haplotype's value and returns the previous one.
    int mark(int hap, int value);
    void reset();

    int none() const { return m_none; }
    int value(int hap) const { return m_values.at(hap); }
    int count() const { return m_count; }
    // The i-th haplotype marked since the last reset, i < count().
    int markedAt(int i) const { return m_marked.at(i); }

private:
    int m_none;
    QVector<int> m_values;
    QVector<int> m_marked;
    int m_count = 0;
};
