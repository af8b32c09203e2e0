/*
 * Hands batches of records from a panel to a consumer through a short queue filled by a second
 * thread. The first take or readPast starts that thread; readAhead waits for room, reads a batch
 * without the lock and queues it under the lock. One mutex guards the queue, the flags and the
 * kept sites, and one condition variable announces every change, so each waiter tests its own
 * condition again on waking.
 */
#include "standins/host/RecordPrefetch.h"

#include "standins/host/HostPayloads.h"
#include "standins/host/VariantPanel.h"

namespace {

// One batch waits while the worker takes in another: enough to overlap the
// two, and at most one payload more in memory.
constexpr size_t batchesAhead = 1;

}  // namespace

RecordPrefetch::RecordPrefetch(VariantPanel* panel, int recordsPerBatch, bool wholeRecords)
    : m_panel(panel), m_recordsPerBatch(recordsPerBatch), m_wholeRecords(wholeRecords)
{
}

RecordPrefetch::~RecordPrefetch()
{
    stop();
}

void RecordPrefetch::stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set under the lock, so that a waiter cannot miss it between its test and its sleep. The
        // join below is outside the lock, which the thread needs in order to end.
        m_stopping = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

RecordPrefetch::Batch RecordPrefetch::take()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // Starts the thread once: it stays joinable until stop, and from then on m_stopping prevents
    // another start.
    if (!m_thread.joinable() && !m_finished && !m_stopping)
        m_thread = std::thread([this]() { readAhead(); });
    m_changed.wait(lock, [this]() { return !m_ready.empty() || m_finished || m_stopping; });
    // Reached only when the queue is empty, so batches read before the end, and one carrying an
    // error, are handed out first.
    if (m_ready.empty()) {
        Batch end;
        end.payload = encodeRecords(QList<HostRecord>());
        return end;
    }
    Batch batch = std::move(m_ready.front());
    m_ready.pop_front();
    lock.unlock();
    m_changed.notify_all();
    return batch;
}

void RecordPrefetch::readAhead()
{
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_changed.wait(lock, [this]() { return m_ready.size() < batchesAhead + size_t(m_extraBatches) || m_stopping; });
            if (m_stopping)
                return;
        }
        Batch batch = readBatch();
        // A short batch does not count as the end. Five records in batches of two give 2, 2 and 1,
        // then an empty batch that is the last.
        const bool last = batch.sites.isEmpty() || !batch.error.isEmpty();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Must come before the push, which moves the batch away.
            if (m_keepSites)
                noteSites(batch.sites, last);
            m_ready.push_back(std::move(batch));
            m_finished = last;
        }
        m_changed.notify_all();
        if (last)
            return;
    }
}

RecordPrefetch::Batch RecordPrefetch::readBatch()
{
    Batch batch;
    RecordsPayload payload;
    HostRecord record;
    while (payload.count() < m_recordsPerBatch && m_panel->next(&record, &batch.error)) {
        payload.append(record);
        if (m_wholeRecords) {
            batch.sites.append(record);
            continue;
        }
        HostRecord site;
        site.chrom = record.chrom;
        site.pos = record.pos;
        site.id = record.id;
        site.alleles = record.alleles;
        batch.sites.append(site);
    }
    batch.payload = payload.take();
    return batch;
}

void RecordPrefetch::keepSites()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_keepSites = true;
}

// Under the lock, as the batch is handed over.
void RecordPrefetch::noteSites(const QList<HostRecord>& sites, bool last)
{
    for (const HostRecord& site : sites) {
        // A chromosome counts as finished once a record of another follows, which relies on each
        // chromosome's records standing together.
        if (site.chrom != m_lastChrom) {
            if (!m_lastChrom.isNull())
                m_chromsDone.insert(m_lastChrom);
            m_lastChrom = site.chrom;
        }
        m_lastPos = site.pos;
        m_sites[site.chrom][site.pos].append(site.alleles);
    }
    m_sitesEnded = m_sitesEnded || last;
}

bool RecordPrefetch::passedLocked(const QByteArray& chrom, qint32 pos) const
{
    // Strictly past: with the last record at 500, position 499 is passed but 500 is not, as
    // another record at 500 may follow.
    return m_sitesEnded || m_chromsDone.contains(chrom) || (chrom == m_lastChrom && m_lastPos > pos);
}

RecordPrefetch::Site RecordPrefetch::siteAt(const QByteArray& chrom, qint32 pos)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Site site;
    site.passed = passedLocked(chrom, pos);
    site.alleles = m_sites.value(chrom).value(pos);
    return site;
}

bool RecordPrefetch::readPast(const QByteArray& chrom, qint32 pos, int extraBatches)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_thread.joinable() && !m_finished && !m_stopping)
        m_thread = std::thread([this]() { readAhead(); });
    m_extraBatches = extraBatches;
    m_changed.notify_all();
    // A full queue ends the wait too, since the reader then stops until something is taken; the
    // result can therefore be false.
    m_changed.wait(lock, [&]() {
        return passedLocked(chrom, pos) || m_finished || m_stopping
            || m_ready.size() >= batchesAhead + size_t(extraBatches);
    });
    m_extraBatches = 0;
    return passedLocked(chrom, pos);
}

void RecordPrefetch::forgetSitesBefore(const QByteArray& chrom, qint32 pos)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto sites = m_sites.find(chrom);
    if (sites == m_sites.end())
        return;
    // The map is sorted by position, so the loop stops at the first one to keep; pos itself stays.
    while (!sites->isEmpty() && sites->firstKey() < pos)
        sites->erase(sites->begin());
}

void RecordPrefetch::forgetChromosome(const QByteArray& chrom)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sites.remove(chrom);
}

void RecordPrefetch::dropSites()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_keepSites = false;
    m_sites.clear();
}
