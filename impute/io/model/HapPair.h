#pragma once

#include "impute/io/model/MarkerList.h"
#include "impute/io/model/PackedBits.h"
#include "impute/io/model/SampleSet.h"

#include <QBitArray>
#include <QList>
#include <QMetaType>

// One sample's two haplotypes over a MarkerList, the code of marker m in bits
// sumHaplotypeBits(m) .. sumHaplotypeBits(m+1)-1. Copies share their data.
class HapPair {
public:
    HapPair() = default;
    // Entry m of each list is the code at marker m. A pair has no missing
    // allele: a code of -1 is stored as allele 0.
    HapPair(const MarkerList& markers, const SampleSet& samples, int sample,
            const QList<int>& alleles1, const QList<int>& alleles2);
    // The same from arrays of markers.nMarkers() codes each.
    static HapPair fromCodes(const MarkerList& markers, const SampleSet& samples, int sample,
                             const int* alleles1, const int* alleles2);
    // The same from haplotypes already packed as haplotype1() and
    // haplotype2() hold them.
    static HapPair fromBits(const MarkerList& markers, const SampleSet& samples, int sample,
                            const QBitArray& haplotype1, const QBitArray& haplotype2);

    const MarkerList& markers() const { return m_markers; }
    const SampleSet& samples() const { return m_samples; }
    int sample() const { return m_sample; }
    const QBitArray& haplotype1() const { return m_haplotype1; }
    const QBitArray& haplotype2() const { return m_haplotype2; }

    int alleleAt(const QBitArray& haplotype, int m) const
    {
        Q_ASSERT(m >= 0 && m < m_markers.nMarkers());
        const int* offsets = m_markers.haplotypeBitOffsets();
        return readBitField(haplotype, offsets[m], offsets[m + 1] - offsets[m]);
    }
    int allele1(int m) const { return alleleAt(m_haplotype1, m); }
    int allele2(int m) const { return alleleAt(m_haplotype2, m); }

    // reverse true: the same codes over the reversed markers, so marker m of
    // the result is marker nMarkers-1-m of the pair.
    static HapPair reversed(const HapPair& pair, bool reverse);
    static QList<HapPair> reversed(const QList<HapPair>& pairs, bool reverse);
    // Copies whose bits are allocated by the calling thread. Pairs made on a
    // pool thread and kept past its pass would otherwise hold that thread's
    // arena from shrinking, with the pass's freed stores around them.
    static HapPair localCopy(const HapPair& pair);
    static QList<HapPair> localCopies(const QList<HapPair>& pairs);

private:
    MarkerList m_markers;
    SampleSet m_samples;
    int m_sample = -1;
    QBitArray m_haplotype1;
    QBitArray m_haplotype2;
};

Q_DECLARE_TYPEINFO(HapPair, Q_MOVABLE_TYPE);
Q_DECLARE_METATYPE(HapPair)
