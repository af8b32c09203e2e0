#pragma once

#include <QVector>
#include <QtGlobal>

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

// Sorts the list by start (longer first, then by partner) and drops every
// segment that lies inside an earlier kept one, starting at least margin
// later and ending at least margin earlier.
void pruneSegments(QVector<IbsSegment>& segments, int margin);
