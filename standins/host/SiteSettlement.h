#pragma once

#include "standins/host/HostRecord.h"

#include <QByteArray>
#include <QList>

// A record as served to the worker and the target records it stands for:
// itself, or split records merged into the reference's multiallelic form.
struct ServedTarget
{
    HostRecord record;
    QList<HostRecord> originals;
    bool merged() const { return originals.size() > 1; }
};

using AlleleList = QList<QByteArray>;

// The worker aligns the target records of one position to the reference
// records there in one pass: each takes the best fitting reference record
// after the one taken before, and one that fits none ends the pass. So the
// target's records are served in the reference's order, those fitting
// nothing last, and records that split one reference record's alleles
// (bcftools norm -m-, also with a REF written shorter) are merged into that
// record's form. The order read
// is kept where it lets the worker match as many.
QList<ServedTarget> settleSite(const QList<HostRecord>& group, const QList<AlleleList>& reference);

// Each record as it was read, in that order.
QList<ServedTarget> unsettledSite(const QList<HostRecord>& group);

// How many target records the worker matches when served in this order.
int workerMatches(const QList<ServedTarget>& served, const QList<AlleleList>& reference);

// A record merged from split ones, split back: the calls of the merged
// record's output entry in each original's own alleles (other alleles read
// as its REF, as bcftools norm -m- splits them).
QVector<int> splitCalls(const QVector<int>& calls, const AlleleList& merged, const AlleleList& original);
