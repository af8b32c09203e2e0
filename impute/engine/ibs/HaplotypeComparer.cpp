#include "impute/engine/ibs/HaplotypeComparer.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace {

// Bits 8 * byte .. 8 * byte + 63 of an array of nBytes bytes, bit i of the
// array at bit i - 8 * byte of the word; bytes past the end read as 0.
quint64 wordAt(const uchar* bits, int byte, int nBytes)
{
    quint64 word = 0;
    if (byte + 8 <= nBytes)
        std::memcpy(&word, bits + byte, 8);  // one load
    else
        std::memcpy(&word, bits + byte, size_t(nBytes - byte));
    return qFromLittleEndian(word);
}

}  // namespace

HaplotypeComparer::HaplotypeComparer(const SampleHapPairs& pairs)
    : m_pairs(pairs.pairs()),
      m_reversed(pairs.isReversed())
{
    // The bits are laid out by the pairs' own, forward, markers.
    if (!m_pairs.isEmpty())
        m_markers = m_pairs.first().markers();
    m_nMarkers = m_markers.nMarkers();
    m_offsets = m_markers.haplotypeBitOffsets();
    const int nBits = m_nMarkers > 0 ? m_offsets[m_nMarkers] : 0;
    m_nBytes = (nBits + 7) / 8;
    // With wider fields, a table from bit to marker saves a search per match.
    if (nBits != m_nMarkers) {
        m_markerOfBit.resize(size_t(nBits));
        for (int m = 0; m < m_nMarkers; ++m)
            std::fill(m_markerOfBit.begin() + m_offsets[m], m_markerOfBit.begin() + m_offsets[m + 1], m);
    }
    m_bits.reserve(size_t(2 * m_pairs.size()));
    for (const HapPair& pair : qAsConst(m_pairs)) {
        m_bits.push_back(reinterpret_cast<const uchar*>(pair.haplotype1().bits()));
        m_bits.push_back(reinterpret_cast<const uchar*>(pair.haplotype2().bits()));
    }
}

int HaplotypeComparer::forwardMarkerOf(int bit) const
{
    return m_markerOfBit.empty() ? bit : m_markerOfBit[size_t(bit)];
}

int HaplotypeComparer::firstDifferentBit(int a, int b, int from, int end) const
{
    const uchar* x = m_bits[size_t(a)];
    const uchar* y = m_bits[size_t(b)];
    for (int p = from; p < end;) {
        const int byte = p >> 3;
        const int shift = p & 7;
        const quint64 diff = (wordAt(x, byte, m_nBytes) ^ wordAt(y, byte, m_nBytes)) >> shift;
        if (diff != 0)
            return std::min(end, p + __builtin_ctzll(diff));
        p += 64 - shift;
    }
    return end;
}

int HaplotypeComparer::lastDifferentBit(int a, int b, int begin, int end) const
{
    const uchar* x = m_bits[size_t(a)];
    const uchar* y = m_bits[size_t(b)];
    for (int p = end; p > begin;) {
        // The word whose top byte holds bit p - 1, or the array's first word.
        const int byte = std::max(0, ((p - 1) >> 3) - 7);
        const int base = 8 * byte;
        quint64 diff = wordAt(x, byte, m_nBytes) ^ wordAt(y, byte, m_nBytes);
        const int high = p - base;  // 1 .. 64 bits of the word are below p
        if (high < 64)
            diff &= (quint64(1) << high) - 1;
        const int low = std::max(0, begin - base);
        diff &= ~((quint64(1) << low) - 1);
        if (diff != 0)
            return base + 63 - __builtin_clzll(diff);
        p = std::max(begin, base);
    }
    return begin - 1;
}

int HaplotypeComparer::firstDifference(int a, int b, int from) const
{
    if (from >= m_nMarkers)
        return m_nMarkers;
    if (!m_reversed) {
        const int end = m_offsets[m_nMarkers];
        const int bit = firstDifferentBit(a, b, m_offsets[from], end);
        return bit == end ? m_nMarkers : forwardMarkerOf(bit);
    }
    // Markers from, from + 1, ... are forward markers n - 1 - from down to 0.
    const int bit = lastDifferentBit(a, b, 0, m_offsets[m_nMarkers - from]);
    return bit < 0 ? m_nMarkers : m_nMarkers - 1 - forwardMarkerOf(bit);
}

int HaplotypeComparer::lastDifference(int a, int b, int before) const
{
    if (before <= 0)
        return -1;
    before = std::min(before, m_nMarkers);
    if (!m_reversed) {
        const int bit = lastDifferentBit(a, b, 0, m_offsets[before]);
        return bit < 0 ? -1 : forwardMarkerOf(bit);
    }
    // Markers before - 1, before - 2, ... are forward markers n - before up.
    const int end = m_offsets[m_nMarkers];
    const int bit = firstDifferentBit(a, b, m_offsets[m_nMarkers - before], end);
    return bit == end ? -1 : m_nMarkers - 1 - forwardMarkerOf(bit);
}
