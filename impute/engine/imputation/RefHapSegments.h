#pragma once

#include "impute/engine/imputation/RefHapSegment.h"
#include "impute/io/model/RefHapPairs.h"

#include <QList>
#include <QVector>

// The reference markers cut into the segments between marker clusters, each
// with its reference haplotypes grouped by identical alleles. Segment k covers
// the reference markers [starts[k], ends[k]).
class RefHapSegments
{
public:
    RefHapSegments() = default;
    RefHapSegments(const RefHapPairs& panel, const QVector<int>& starts, const QVector<int>& ends);

    int nSegments() const { return segments.size(); }
    const RefHapSegment& segment(int k) const { return segments[k]; }
    int start(int k) const { return starts[k]; }
    int end(int k) const { return ends[k]; }

private:
    QVector<int> starts;
    QVector<int> ends;
    RefHapPairs refPairs;
    QList<RefHapSegment> segments;
};
