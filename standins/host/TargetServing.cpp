/*
 * Turns the target's prefetched records into payloads, each with the list of what was served in
 * it. Without a reference, take() hands the prefetched payloads on. With one, fillGroup() gathers
 * records in m_pending until a whole position is there, and take() then serves and erases one
 * position at a time, telling the reference what it no longer needs. What a batch leaves in
 * m_pending opens the next one.
 */
#include "standins/host/TargetServing.h"

#include "standins/host/HostPayloads.h"
#include "standins/host/RecordPrefetch.h"

TargetServing::TargetServing(RecordPrefetch* target, RecordPrefetch* reference, int recordsPerBatch,
                             int extraReferenceBatches)
    : m_target(target), m_reference(reference), m_recordsPerBatch(recordsPerBatch),
      m_extraReferenceBatches(extraReferenceBatches)
{
}

// Until the records pending hold the whole first position: a record of
// another position after it, or the end.
bool TargetServing::fillGroup(QString* error)
{
    for (;;) {
        if (!m_pending.empty()) {
            const HostRecord& first = m_pending.front();
            const HostRecord& last = m_pending.back();
            // Comparing the two ends is enough because the records come sorted and grouped.
            if (m_targetEnded || last.pos != first.pos || last.chrom != first.chrom)
                return true;
        } else if (m_targetEnded) {
            return true;
        }
        RecordPrefetch::Batch batch = m_target->take();
        if (!batch.error.isEmpty()) {
            *error = batch.error;
            return false;
        }
        // A batch without records is how the prefetch tells its end.
        m_targetEnded = batch.sites.isEmpty();
        for (HostRecord& record : batch.sites)
            m_pending.push_back(std::move(record));
    }
}

TargetServing::Batch TargetServing::take()
{
    Batch batch;
    if (!m_reference) {
        RecordPrefetch::Batch read = m_target->take();
        batch.payload = std::move(read.payload);
        batch.error = read.error;
        for (const HostRecord& site : read.sites)
            batch.served.append(unsettledSite({site}));
        return batch;
    }
    RecordsPayload payload;
    // Tested between positions only, since a position is not split over payloads: at a limit of
    // 100, a payload of 99 can still take a position of three records.
    while (payload.count() < m_recordsPerBatch) {
        if (!fillGroup(&batch.error))
            return batch;
        if (m_pending.empty())
            break;
        QList<HostRecord> group;
        const HostRecord& first = m_pending.front();
        // Copies, because the records are moved out and erased before these are last used.
        const QByteArray chrom = first.chrom;
        const qint32 pos = first.pos;
        auto end = m_pending.begin();
        while (end != m_pending.end() && end->pos == pos && end->chrom == chrom)
            ++end;
        // A lone record has nothing to be reordered or merged with, so the reference is not asked.
        if (end - m_pending.begin() > 1) {
            RecordPrefetch::Site site = m_reference->siteAt(chrom, pos);
            if (!site.passed) {
                // The worker needs this position later, when the reference is
                // likely read past it; first in a payload it needs it now.
                if (payload.count() > 0)
                    break;
                m_reference->readPast(chrom, pos, m_extraReferenceBatches);
                site = m_reference->siteAt(chrom, pos);
            }
            for (auto at = m_pending.begin(); at != end; ++at)
                group.append(std::move(*at));
            const QList<ServedTarget> served = site.passed ? settleSite(group, site.alleles) : unsettledSite(group);
            // Adds one if the reference was still not past the position after reading ahead.
            batch.unsettledSites += !site.passed;
            for (const ServedTarget& s : served) {
                payload.append(s.record);
                batch.served.append(s);
            }
        } else {
            group.append(std::move(m_pending.front()));
            payload.append(group.first());
            batch.served.append(unsettledSite(group));
        }
        m_pending.erase(m_pending.begin(), end);
        // The target is sorted and grouped: what it left behind is not asked for.
        if (chrom != m_chrom) {
            // Null before the first position, when there is nothing to forget.
            if (!m_chrom.isNull())
                m_reference->forgetChromosome(m_chrom);
            m_chrom = chrom;
        }
        m_reference->forgetSitesBefore(chrom, pos);
    }
    // No further position will be looked up.
    if (m_targetEnded && m_pending.empty())
        m_reference->dropSites();
    batch.payload = payload.take();
    return batch;
}
