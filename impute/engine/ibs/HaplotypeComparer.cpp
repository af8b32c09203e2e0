#include "impute/engine/ibs/HaplotypeComparer.h"

#include "impute/engine/CachePrefetch.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

HaplotypeComparer::HaplotypeComparer(const SampleHapPairs& pairs)
    : m_reversed(pairs.isReversed())
{
    const QList<HapPair>& list = pairs.pairs();
    // The bits are laid out by the pairs' own, forward, markers.
    if (!list.isEmpty())
        m_markers = list.first().markers();
    m_nMarkers = m_markers.nMarkers();
    m_offsets = m_markers.haplotypeBitOffsets();
    const int nBits = m_nMarkers > 0 ? m_offsets[m_nMarkers] : 0;
    const int nBytes = (nBits + 7) / 8;
    // With wider fields, a table from bit to marker saves a search per match.
    if (nBits != m_nMarkers) {
        m_markerOfBit.resize(size_t(nBits));
        for (int m = 0; m < m_nMarkers; ++m)
            std::fill(m_markerOfBit.begin() + m_offsets[m], m_markerOfBit.begin() + m_offsets[m + 1], m);
    }
    // Whole cache lines per haplotype, so that one ends where the next begins.
    m_stride = (size_t(nBits + 63) / 64 + 7) & ~size_t(7);
    m_words.assign(m_stride * size_t(2 * list.size()) + 8, 0);
    m_base = size_t(-reinterpret_cast<uintptr_t>(m_words.data()) & 63) / 8;
    uchar* words = reinterpret_cast<uchar*>(m_words.data() + m_base);
    const size_t bytesPerHaplotype = 8 * m_stride;
    // A window without markers has empty codes, whose bits are no array.
    for (int i = 0; nBytes > 0 && i < list.size(); ++i) {
        uchar* first = words + bytesPerHaplotype * size_t(2 * i);
        std::memcpy(first, list.at(i).haplotype1().bits(), size_t(nBytes));
        std::memcpy(first + bytesPerHaplotype, list.at(i).haplotype2().bits(), size_t(nBytes));
    }
    // Words are read as numbers: bit i of the bytes is bit i % 64 of word i / 64.
    for (quint64& word : m_words)
        word = qFromLittleEndian(word);
}

int HaplotypeComparer::forwardMarkerOf(int bit) const
{
    return m_markerOfBit.empty() ? bit : m_markerOfBit[size_t(bit)];
}

int HaplotypeComparer::firstDifferentBit(int a, int b, int from, int end) const
{
    const quint64* x = wordsOf(a);
    const quint64* y = wordsOf(b);
    for (int p = from; p < end;) {
        const int shift = p & 63;
        const quint64 diff = (x[p >> 6] ^ y[p >> 6]) >> shift;
        if (diff != 0)
            return std::min(end, p + __builtin_ctzll(diff));
        p += 64 - shift;
    }
    return end;
}

int HaplotypeComparer::lastDifferentBit(int a, int b, int begin, int end) const
{
    const quint64* x = wordsOf(a);
    const quint64* y = wordsOf(b);
    for (int p = end; p > begin;) {
        // The word holding bit p - 1.
        const int word = (p - 1) >> 6;
        const int base = 64 * word;
        quint64 diff = x[word] ^ y[word];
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

void HaplotypeComparer::prefetch(int h, int k) const
{
    // Reversed lists read the bits before marker k from forward marker n - k.
    const int forward = qBound(0, m_reversed ? m_nMarkers - k : k, m_nMarkers);
    const int bit = m_nMarkers > 0 ? m_offsets[forward] : 0;
    const quint64* words = wordsOf(h);
    prefetchLine(words + bit / 64);
    prefetchLine(words + qMax(0, bit - 1) / 64);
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
