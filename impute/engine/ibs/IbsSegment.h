#pragma once

#include <QVector>
#include <QtGlobal>

#include <vector>

// A stretch of markers start..end (inclusive) over which haplotype hap
// carries the same alleles as the haplotype whose list holds the segment.
class IbsSegment {
public:
    IbsSegment() = default;
    IbsSegment(int hap, int start, int end) : hap(hap), start(start), end(end) {}

    bool operator==(const IbsSegment& o) const { return hap == o.hap && start == o.start && end == o.end; }
    bool operator!=(const IbsSegment& o) const { return !(*this == o); }

    // Start ascending, then end ascending, then haplotype ascending.
    static bool lessByStart(const IbsSegment& a, const IbsSegment& b)
    {
        if (a.start != b.start)
            return a.start < b.start;
        if (a.end != b.end)
            return a.end < b.end;
        return a.hap < b.hap;
    }
    // End descending, then start ascending, then haplotype ascending.
    static bool lessByEnd(const IbsSegment& a, const IbsSegment& b)
    {
        if (a.end != b.end)
            return a.end > b.end;
        if (a.start != b.start)
            return a.start < b.start;
        return a.hap < b.hap;
    }

    int hap = 0;
    int start = 0;
    int end = 0;
};

Q_DECLARE_TYPEINFO(IbsSegment, Q_PRIMITIVE_TYPE);

// Sorts segments by one of their orders. While two marker indices and a
// haplotype fit in 64 bits together (any window of a million markers and
// sixteen million haplotypes), each segment is sorted as one integer key
// whose fields are the order's: a single comparison per step instead of
// up to three, and the segment trees and pruning sort every sample's
// segments. Equal keys are equal segments, so the result is the
// comparator's.
class IbsSegmentSorter {
public:
    enum Order {
        ByStart,           // IbsSegment::lessByStart
        ByEnd,             // IbsSegment::lessByEnd
        ByStartLongestFirst  // start ascending, end descending, haplotype ascending
    };

    IbsSegmentSorter() = default;
    explicit IbsSegmentSorter(const IbsSegment* begin, const IbsSegment* end) { setBounds(begin, end); }
    // Bounds from the segments that will be sorted (or a superset); the
    // key storage is kept.
    void setBounds(const IbsSegment* begin, const IbsSegment* end);
    void sort(IbsSegment* begin, IbsSegment* end, Order order);

private:
    template <Order order>
    quint64 key(const IbsSegment& s) const;
    template <Order order>
    IbsSegment segment(quint64 key) const;
    template <Order order>
    void sortPacked(IbsSegment* begin, size_t n);
    // Sorts m_keys[0..n) on their low `bits` bits, all others being 0.
    void radixSort(size_t n, int bits);

    bool m_packed = false;
    int m_maxPosition = 0;
    int m_hapBits = 0;
    int m_positionBits = 0;
    std::vector<quint64> m_keys;
    std::vector<quint64> m_scratch;  // the other buffer of the radix passes
};

// Sorts the list by start (longer first, then by partner) and drops every
// segment that lies inside an earlier kept one, starting at least margin
// later and ending at least margin earlier.
void pruneSegments(QVector<IbsSegment>& segments, int margin);
