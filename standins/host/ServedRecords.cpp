#include "standins/host/ServedRecords.h"

#include "standins/host/MarkerAccount.h"

namespace {

// Without a record to take it from: the worker's id, unless it is the name
// it gives a record without one.
QByteArray idOfEntry(const OutputWindow::Entry& entry)
{
    return entry.id == entry.chrom + ':' + QByteArray::number(entry.pos) ? QByteArray() : entry.id;
}

} // namespace

void ServedRecords::targetServed(const ServedTarget& served)
{
    m_target[served.record.chrom].push_back(served);
}

void ServedRecords::referenceServed(const HostRecord& site)
{
    if (m_referenceInOutput)
        m_reference[site.chrom].push_back({site.pos, site.id, site.alleles});
}

// Reference markers come back in the order served, each once.
QByteArray ServedRecords::referenceId(const OutputWindow::Entry& entry)
{
    const auto sites = m_reference.find(entry.chrom);
    if (sites == m_reference.end())
        return idOfEntry(entry);
    while (!sites->empty() && sites->front().pos < entry.pos)
        sites->pop_front();
    for (auto site = sites->begin(); site != sites->end() && site->pos == entry.pos; ++site) {
        if (site->alleles == entry.alleles) {
            const QByteArray id = site->id;
            sites->erase(sites->begin(), site + 1);
            return id;
        }
    }
    return idOfEntry(entry);
}

// An output marker follows every target-only record before its position.
void ServedRecords::dropTargetBefore(const QByteArray& chrom, qint32 pos)
{
    const auto served = m_target.find(chrom);
    if (served == m_target.end())
        return;
    while (!served->empty() && served->front().record.pos < pos)
        served->pop_front();
}

bool ServedRecords::resolve(const OutputWindow::Entry& entry, QList<OutputWindow::Entry>* markers,
                            QList<HostRecord>* unchanged, QString* error)
{
    std::deque<ServedTarget>& served = m_target[entry.chrom];
    if (entry.targetOnly) {
        // Target-only records come back in target order within their chromosome.
        while (!served.empty()) {
            ServedTarget record = std::move(served.front());
            served.pop_front();
            if (record.record.pos == entry.pos && record.record.alleles == entry.alleles) {
                *unchanged = record.originals;
                return true;
            }
        }
        *error = QString("target-only record %1:%2 is not in the target panel")
                     .arg(QString::fromUtf8(entry.chrom)).arg(entry.pos);
        return false;
    }
    OutputWindow::Entry written = entry;
    if (m_referenceInOutput)
        written.id = referenceId(entry);
    else
        written.id = idOfEntry(entry);
    dropTargetBefore(entry.chrom, entry.pos);
    if (entry.imputed) {
        *markers = {written};
        return true;
    }
    // The records of one position that the worker matched come first, in
    // the order served, and each came back as itself or recoded to the
    // reference record it fits.
    for (auto record = served.begin(); record != served.end() && record->record.pos == entry.pos; ++record) {
        if (!allelesFit(record->record.alleles, entry.alleles))
            continue;
        const ServedTarget found = std::move(*record);
        served.erase(record);
        if (!found.merged()) {
            written.id = found.originals.first().id;
            *markers = {written};
            return true;
        }
        markers->clear();
        for (const HostRecord& original : found.originals) {
            OutputWindow::Entry part = entry;
            part.id = original.id;
            part.alleles = original.alleles;
            part.allele1 = splitCalls(entry.allele1, entry.alleles, original.alleles);
            part.allele2 = splitCalls(entry.allele2, entry.alleles, original.alleles);
            markers->append(part);
        }
        return true;
    }
    *markers = {written};
    return true;
}
