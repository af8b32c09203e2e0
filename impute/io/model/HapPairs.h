#pragma once

#include "impute/io/model/HapPair.h"

#include <QList>

// A plain list of pairs over one MarkerList, presented forward or reversed
// without touching the pairs.
class HapPairs {
public:
    HapPairs();
    // The markers come from the first pair; an empty list gives an empty container.
    HapPairs(const QList<HapPair>& pairs, bool reverse);
    HapPairs(const HapPairs& other) = default;
    HapPairs& operator=(const HapPairs& other) = default;
    virtual ~HapPairs();

    bool isReversed() const { return m_reversed; }
    int lastMarker() const { return m_lastMarker; }
    const MarkerList& markers() const { return m_markers; }
    const QList<HapPair>& pairs() const { return m_pairs; }
    int nPairs() const { return m_pairs.size(); }

    int allele1(int marker, int pair) const
    {
        const HapPair& p = m_pairs.at(pair);
        return p.alleleAt(p.haplotype1(), m_reversed ? m_lastMarker - marker : marker);
    }
    int allele2(int marker, int pair) const
    {
        const HapPair& p = m_pairs.at(pair);
        return p.alleleAt(p.haplotype2(), m_reversed ? m_lastMarker - marker : marker);
    }
    int allele(int marker, int haplotype) const
    {
        return (haplotype & 1) ? allele2(marker, haplotype >> 1) : allele1(marker, haplotype >> 1);
    }

protected:
    bool m_reversed = false;
    int m_lastMarker = -1;
    MarkerList m_markers;
    QList<HapPair> m_pairs;
};
