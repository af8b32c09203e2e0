#include "impute/engine/ibs/IbsSegment.h"

#include <algorithm>
#include <climits>

namespace {
// Lists at least this long are sorted by radix.
constexpr size_t RadixMinimum = 256;

int bitWidth(int v)
{
    int bits = 0;
    while (v > 0) {
        ++bits;
        v >>= 1;
    }
    return bits;
}

bool lessByStartLongestFirst(const IbsSegment& a, const IbsSegment& b)
{
    if (a.start != b.start)
        return a.start < b.start;
    if (a.end != b.end)
        return a.end > b.end;
    return a.hap < b.hap;
}
}

void IbsSegmentSorter::setBounds(const IbsSegment* begin, const IbsSegment* end)
{
    m_maxPosition = 0;
    int maxHap = 0;
    bool negative = false;
    for (const IbsSegment* s = begin; s != end; ++s) {
        m_maxPosition = qMax(m_maxPosition, qMax(s->start, s->end));
        maxHap = qMax(maxHap, s->hap);
        negative = negative || s->start < 0 || s->end < 0 || s->hap < 0;
    }
    m_positionBits = bitWidth(m_maxPosition);
    m_hapBits = bitWidth(maxHap);
    m_packed = !negative && 2 * m_positionBits + m_hapBits <= 64;
}

// The order's fields from the most significant: key and segment are each
// other's inverse for segments within the bounds.
template <IbsSegmentSorter::Order order>
inline quint64 IbsSegmentSorter::key(const IbsSegment& s) const
{
    const quint64 first = quint64(order == ByEnd ? m_maxPosition - s.end : s.start);
    const quint64 second = quint64(order == ByEnd ? s.start : order == ByStart ? s.end : m_maxPosition - s.end);
    return (first << (m_positionBits + m_hapBits)) | (second << m_hapBits) | quint64(s.hap);
}

template <IbsSegmentSorter::Order order>
inline IbsSegment IbsSegmentSorter::segment(quint64 key) const
{
    const int hap = int(key & ((quint64(1) << m_hapBits) - 1));
    const int second = int((key >> m_hapBits) & ((quint64(1) << m_positionBits) - 1));
    const int first = int(key >> (m_positionBits + m_hapBits));
    if (order == ByEnd)
        return IbsSegment(hap, second, m_maxPosition - first);
    if (order == ByStartLongestFirst)
        return IbsSegment(hap, first, m_maxPosition - second);
    return IbsSegment(hap, first, second);
}

template <IbsSegmentSorter::Order order>
void IbsSegmentSorter::sortPacked(IbsSegment* begin, size_t n)
{
    m_keys.resize(n);
    quint64* keys = m_keys.data();
    for (size_t i = 0; i < n; ++i)
        keys[i] = key<order>(begin[i]);
    // Every key of a tree's or a sample's segments is different, so any
    // correct sort gives the same list. Long lists go by radix: the keys
    // use few of their bits, and a comparison sort of the tree's nearly
    // ordered groups often fell back to heap sort.
    if (n >= RadixMinimum)
        radixSort(n, 2 * m_positionBits + m_hapBits);
    else
        std::sort(keys, keys + n);
    keys = m_keys.data();
    for (size_t i = 0; i < n; ++i)
        begin[i] = segment<order>(keys[i]);
}

// Least significant digit first, eight bits a pass; a pass whose digit is
// the same in every key moves nothing.
void IbsSegmentSorter::radixSort(size_t n, int bits)
{
    m_scratch.resize(n);
    quint64* from = m_keys.data();
    quint64* to = m_scratch.data();
    for (int shift = 0; shift < bits; shift += 8) {
        size_t counts[256] = {};
        for (size_t i = 0; i < n; ++i)
            ++counts[(from[i] >> shift) & 0xff];
        if (counts[(from[0] >> shift) & 0xff] == n)
            continue;
        size_t offset = 0;
        for (size_t& c : counts) {
            const size_t count = c;
            c = offset;
            offset += count;
        }
        for (size_t i = 0; i < n; ++i)
            to[counts[(from[i] >> shift) & 0xff]++] = from[i];
        std::swap(from, to);
    }
    if (from != m_keys.data())
        m_keys.swap(m_scratch);
}

void IbsSegmentSorter::sort(IbsSegment* begin, IbsSegment* end, Order order)
{
    const size_t n = size_t(end - begin);
    if (n < 2)
        return;
    if (!m_packed) {
        std::sort(begin, end,
                  order == ByStart ? IbsSegment::lessByStart
                                   : order == ByEnd ? IbsSegment::lessByEnd : lessByStartLongestFirst);
        return;
    }
    if (order == ByStart)
        sortPacked<ByStart>(begin, n);
    else if (order == ByEnd)
        sortPacked<ByEnd>(begin, n);
    else
        sortPacked<ByStartLongestFirst>(begin, n);
}

void pruneSegments(QVector<IbsSegment>& segments, int margin)
{
    IbsSegmentSorter sorter(segments.constData(), segments.constData() + segments.size());
    sorter.sort(segments.data(), segments.data() + segments.size(), IbsSegmentSorter::ByStartLongestFirst);

    // A kept segment that has closed (ends at or before r's start) can
    // contain no later segment either, since starts only grow. So r is
    // dropped exactly when some kept segment starting at least margin
    // before it reaches past r's start and at least margin beyond its end.
    // Kept starts grow too, so those candidates are a growing prefix of the
    // kept list, and only the largest end among them matters.
    QVector<IbsSegment> kept;
    kept.reserve(segments.size());
    int prefix = 0;
    int prefixEnd = INT_MIN;
    for (const IbsSegment& r : qAsConst(segments)) {
        while (prefix < kept.size() && kept.at(prefix).start <= r.start - margin)
            prefixEnd = qMax(prefixEnd, kept.at(prefix++).end);
        const bool contained = prefixEnd > r.start && prefixEnd - r.end >= margin;
        if (!contained)
            kept.append(r);
    }
    segments = kept;
}
