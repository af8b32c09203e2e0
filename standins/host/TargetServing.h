#pragma once

#include "standins/host/SiteSettlement.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <deque>

class RecordPrefetch;

// The target's records payloads. With a reference, the records of one
// position are settled against the reference's records there before they
// are served (SiteSettlement); a position the reference is not read past
// yet ends a payload, or, first in one, has the reference read ahead of
// the worker within a bound. Without a reference the payloads are served
// as read.
class TargetServing
{
public:
    struct Batch
    {
        QByteArray payload;
        QList<ServedTarget> served; // empty at the end of the panel
        QString error;
        // Positions served as read: the reference was not read past them
        // within the bound.
        int unsettledSites = 0;
    };

    // The target's prefetch must give whole records when a reference is given.
    TargetServing(RecordPrefetch* target, RecordPrefetch* reference, int recordsPerBatch,
                  int extraReferenceBatches);

    Batch take();

private:
    bool fillGroup(QString* error);

    RecordPrefetch* m_target;
    RecordPrefetch* m_reference;
    int m_recordsPerBatch;
    int m_extraReferenceBatches;
    std::deque<HostRecord> m_pending;
    bool m_targetEnded = false;
    QByteArray m_chrom;
};
