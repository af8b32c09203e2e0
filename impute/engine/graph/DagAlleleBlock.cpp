#include "impute/engine/graph/DagAlleleBlock.h"

#include "impute/io/model/PackedBits.h"

#include <algorithm>

namespace {

int defaultBlockMarkers(int nHaplotypes)
{
    const int fitting = int((size_t(1) << 20) / (sizeof(quint16) * size_t(std::max(nHaplotypes, 1))));
    return std::max(8, std::min(64, fitting));
}

}  // namespace

DagAlleleBlock::DagAlleleBlock(const HapPairs& pairs, int blockMarkers)
    : m_pairs(pairs), m_nHaplotypes(2 * pairs.nPairs()),
      m_runMarkers(blockMarkers > 0 ? std::min(blockMarkers, 64) : 64),
      m_blockMarkers(blockMarkers > 0 ? blockMarkers : defaultBlockMarkers(m_nHaplotypes))
{
}

const quint16* DagAlleleBlock::row(int m)
{
    if (m_first < 0 || m < m_first || m >= m_first + m_nMarkers)
        decode(m);
    if (!m_isRuns)
        return m_alleles.data() + size_t(m - m_first) * size_t(m_nHaplotypes);
    // One row spread at a time: the runs of a block of 64 markers take four
    // bytes per haplotype less than its alleles, and the row stays in cache
    // for the level built from it.
    const int k = m - m_first;
    const int bit = m_pairs.isReversed() ? m_nMarkers - 1 - k : k;
    m_row.resize(size_t(m_nHaplotypes));
    quint16* out = m_row.data();
    const quint64* runs = m_runs.data();
    for (int h = 0; h < m_nHaplotypes; ++h)
        out[h] = quint16((runs[h] >> bit) & 1);
    return out;
}

namespace {

// Whether every marker m of [lo, hi) takes one bit, so that their alleles
// are the bits from offsets[lo] on, one after another.
bool oneBitEach(const int* offsets, int lo, int hi)
{
    for (int m = lo; m < hi; ++m)
        if (offsets[m + 1] - offsets[m] != 1)
            return false;
    return true;
}

// The n <= 64 bits from bit lo on, the first in the lowest place.
quint64 bitRun(const uchar* bytes, int lo, int n)
{
    const int first = lo >> 3;
    const int shift = lo & 7;
    const int nBytes = (shift + n + 7) >> 3;
    unsigned __int128 word = 0;
    for (int i = 0; i < nBytes; ++i)
        word |= static_cast<unsigned __int128>(bytes[first + i]) << (8 * i);
    return quint64(word >> shift);
}

}  // namespace

void DagAlleleBlock::decode(int firstMarker)
{
    m_first = firstMarker;
    // Each block reads every haplotype's pair, bits and offsets once: the
    // longer blocks of runs read them less often.
    m_nMarkers = std::min(m_runMarkers, m_pairs.lastMarker() + 1 - firstMarker);
    m_isRuns = decodeRuns();
    if (m_isRuns)
        return;
    m_nMarkers = std::min(m_blockMarkers, m_pairs.lastMarker() + 1 - firstMarker);
    decodeAlleles();
}

bool DagAlleleBlock::decodeRuns()
{
    const QList<HapPair>& pairs = m_pairs.pairs();
    const int last = m_pairs.lastMarker();
    const int lo = m_pairs.isReversed() ? last - (m_first + m_nMarkers - 1) : m_first;
    const int hi = lo + m_nMarkers;
    const int* checkedOffsets = nullptr;
    m_runs.resize(size_t(m_nHaplotypes));
    quint64* runs = m_runs.data();
    for (int h = 0; h < m_nHaplotypes; ++h) {
        const HapPair& pair = pairs.at(h >> 1);
        const int* offsets = pair.markers().haplotypeBitOffsets();
        if (offsets != checkedOffsets) {
            if (!oneBitEach(offsets, lo, hi))
                return false;
            checkedOffsets = offsets;
        }
        const QBitArray& haplotype = (h & 1) ? pair.haplotype2() : pair.haplotype1();
        runs[h] = bitRun(reinterpret_cast<const uchar*>(haplotype.bits()), offsets[lo], m_nMarkers);
    }
    return true;
}

void DagAlleleBlock::decodeAlleles()
{
    const int firstMarker = m_first;
    m_alleles.resize(size_t(m_nMarkers) * size_t(m_nHaplotypes));
    const size_t stride = size_t(m_nHaplotypes);
    const QList<HapPair>& pairs = m_pairs.pairs();
    const bool reversed = m_pairs.isReversed();
    const int last = m_pairs.lastMarker();
    // The block's markers in the pairs' own order.
    const int lo = reversed ? last - (firstMarker + m_nMarkers - 1) : firstMarker;
    const int hi = lo + m_nMarkers;
    const int* checkedOffsets = nullptr;
    bool oneBit = false;
    m_runs.resize(size_t(m_nHaplotypes));
    std::vector<char> isRunOfHap(stride);
    bool allRuns = true;
    // The same reads as HapPairs::allele, with the haplotype's bits and
    // its pair's offsets looked up once per haplotype instead of per allele.
    // Where the block's markers take a bit each (two alleles, the usual
    // case), they are one run of bits, read at once and spread over the
    // block's rows afterwards, row by row: spread haplotype by haplotype,
    // each of its alleles would land in another cache line.
    for (int h = 0; h < m_nHaplotypes; ++h) {
        const HapPair& pair = pairs.at(h >> 1);
        const QBitArray& haplotype = (h & 1) ? pair.haplotype2() : pair.haplotype1();
        const uchar* bytes = reinterpret_cast<const uchar*>(haplotype.bits());
        const int* offsets = pair.markers().haplotypeBitOffsets();
        if (offsets != checkedOffsets) {
            checkedOffsets = offsets;
            oneBit = m_nMarkers <= 64 && oneBitEach(offsets, lo, hi);
        }
        isRunOfHap[size_t(h)] = oneBit;
        if (oneBit) {
            m_runs[size_t(h)] = bitRun(bytes, offsets[lo], m_nMarkers);
            continue;
        }
        allRuns = false;
        quint16* out = m_alleles.data() + size_t(h);
        for (int k = 0; k < m_nMarkers; ++k) {
            const int m = reversed ? last - (firstMarker + k) : firstMarker + k;
            out[size_t(k) * stride] =
                quint16(readBitField(bytes, offsets[m], offsets[m + 1] - offsets[m]));
        }
    }
    const quint64* runs = m_runs.data();
    for (int k = 0; k < m_nMarkers; ++k) {
        const int bit = reversed ? m_nMarkers - 1 - k : k;
        quint16* row = m_alleles.data() + size_t(k) * stride;
        if (allRuns) {
            for (int h = 0; h < m_nHaplotypes; ++h)
                row[h] = quint16((runs[h] >> bit) & 1);
        } else {
            for (int h = 0; h < m_nHaplotypes; ++h)
                if (isRunOfHap[size_t(h)])
                    row[h] = quint16((runs[h] >> bit) & 1);
        }
    }
}
