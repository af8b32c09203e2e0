#include "impute/engine/graph/DagAlleleBlock.h"

#include "impute/io/PackedBits.h"

#include <algorithm>

DagAlleleBlock::DagAlleleBlock(const HapPairs& pairs, int blockMarkers)
    : m_pairs(pairs), m_nHaplotypes(2 * pairs.nPairs()), m_blockMarkers(std::max(blockMarkers, 1))
{
}

const quint16* DagAlleleBlock::row(int m)
{
    if (m_first < 0 || m < m_first || m >= m_first + m_nMarkers)
        decode(m);
    return m_alleles.data() + size_t(m - m_first) * size_t(m_nHaplotypes);
}

void DagAlleleBlock::decode(int firstMarker)
{
    m_first = firstMarker;
    m_nMarkers = std::min(m_blockMarkers, m_pairs.lastMarker() + 1 - firstMarker);
    m_alleles.resize(size_t(m_nMarkers) * size_t(m_nHaplotypes));
    const size_t stride = size_t(m_nHaplotypes);
    const QList<HapPair>& pairs = m_pairs.pairs();
    const bool reversed = m_pairs.isReversed();
    const int last = m_pairs.lastMarker();
    // The same reads as HapPairs::allele, with the haplotype's bits and
    // its pair's offsets looked up once per haplotype instead of per allele.
    for (int h = 0; h < m_nHaplotypes; ++h) {
        const HapPair& pair = pairs.at(h >> 1);
        const QBitArray& haplotype = (h & 1) ? pair.haplotype2() : pair.haplotype1();
        const uchar* bytes = reinterpret_cast<const uchar*>(haplotype.bits());
        const int* offsets = pair.markers().haplotypeBitOffsets();
        quint16* out = m_alleles.data() + size_t(h);
        for (int k = 0; k < m_nMarkers; ++k) {
            const int m = reversed ? last - (firstMarker + k) : firstMarker + k;
            out[size_t(k) * stride] =
                quint16(readBitField(bytes, offsets[m], offsets[m + 1] - offsets[m]));
        }
    }
}
