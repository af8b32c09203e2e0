/*
 * Keeps account of what became of each target record and how many markers came back from the
 * worker. Serving target and reference records fills a site per chromosome and position, and the
 * written output adds the alleles that were returned or kept there. finish() then pairs the two
 * sides and gives each unpaired target record a cause. The report, the warnings and the summary
 * read the counters and the lost list, so they are complete only after finish(), which itself
 * needs all serving and writing to be over.
 */
#include "standins/host/MarkerAccount.h"

#include <QJsonArray>

#include <algorithm>

// The first alleles must be equal, and the target's others must occur among the reference's in the
// same order. Target A,C,T fits reference A,C,G,T: C is found at index 1, G is skipped and T is
// found at index 3. An empty list fits nothing.
bool allelesFit(const QList<QByteArray>& target, const QList<QByteArray>& reference)
{
    if (target.isEmpty() || reference.isEmpty() || target.first() != reference.first())
        return false;
    // Equal lists fit whatever their order, so this comes before the walk, which gives up on some
    // unsorted lists.
    if (target == reference)
        return true;
    int j = 1;
    for (int i = 1; i < target.size(); ++i) {
        while (j < reference.size() && reference.at(j) != target.at(i)) {
            // A reference allele that sorts after the wanted one ends the search: target A,G does
            // not fit reference A,T,G, because T comes before G is reached.
            if (reference.at(j) > target.at(i))
                return false;
            ++j;
        }
        if (j >= reference.size())
            return false;
    }
    return true;
}

// The same alleles, the first the same, the others in another order.
static bool sameAllelesReordered(const QList<QByteArray>& target, const QList<QByteArray>& reference)
{
    if (target.size() != reference.size() || target.isEmpty() || target.first() != reference.first()
        || target == reference)
        return false;
    // Sorted copies are equal only if both hold the same alleles equally often: A,C,G and A,G,C
    // both leave C,G.
    QList<QByteArray> a = target.mid(1), b = reference.mid(1);
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return a == b;
}

MarkerAccount::MarkerAccount(bool withReference, int overlap, bool imputing)
    : m_withReference(withReference), m_overlap(overlap), m_imputing(imputing)
{
}

void MarkerAccount::targetServed(const HostRecord& record)
{
    ++m_counts.targetRecords;
    // Without a reference panel the target's own records are the markers the worker gets.
    if (!m_withReference)
        ++m_counts.markersSent;
    // The site exists from here on, so referenceServed() finds it for records that come later;
    // those that came earlier are fetched by takeReferenceAhead(). Two target records at one
    // position make two entries.
    m_sites[SiteKey(record.chrom, record.pos)].target.append(record.alleles);
    // The set answers lookups, the list keeps the order in which the target first named the
    // chromosomes, which finish() sorts by.
    if (!m_targetChroms.contains(record.chrom)) {
        m_targetChroms.insert(record.chrom);
        m_targetChromOrder.append(record.chrom);
    }
    takeReferenceAhead(record.chrom, record.pos);
}

// The target is grouped by chromosome and sorted: what it has passed it
// cannot reach again.
bool MarkerAccount::targetMayReach(const QByteArray& chrom, qint32 pos) const
{
    if (m_targetEnded)
        return false;
    // With the target at 500, a reference record at 400 on the same chromosome can be forgotten,
    // while one at 700 must wait.
    if (chrom == m_targetChrom)
        return pos >= m_targetPos;
    // A chromosome already seen that is not the current one lies behind the target.
    return !m_targetChroms.contains(chrom);
}

// Moves the target's position forward and settles the reference records that were served before
// the target got there. A second target record at the same position finds them already moved, so
// none is added twice.
void MarkerAccount::takeReferenceAhead(const QByteArray& chrom, qint32 pos)
{
    if (chrom != m_targetChrom) {
        // The target has left this chromosome for good, so what still waits there can match
        // nothing.
        m_referenceAhead.remove(m_targetChrom);
        m_targetChrom = chrom;
    }
    m_targetPos = pos;
    const auto ahead = m_referenceAhead.find(chrom);
    if (ahead == m_referenceAhead.end())
        return;
    // This relies on the waiting records being in position order. With 100, 200 and 300 waiting
    // and the target at 200, 100 is dropped, 200 goes to the site and 300 stays.
    while (!ahead->isEmpty() && ahead->first().pos <= pos) {
        if (ahead->first().pos == pos)
            m_sites[SiteKey(chrom, pos)].reference.append(ahead->first().alleles);
        ahead->removeFirst();
    }
}

void MarkerAccount::targetEnded()
{
    m_targetEnded = true;
    // No target record can meet the waiting ones now, and dropping them frees their memory.
    m_referenceAhead.clear();
}

// A reference record joins a known site, waits for a target that may still come, or is only
// counted. This keeps memory to the sites that matter rather than the whole panel. The chromosome
// is noted in every case, for the comparison of names.
void MarkerAccount::referenceServed(const HostRecord& record)
{
    ++m_counts.markersSent;
    m_referenceChroms.insert(record.chrom);
    const auto site = m_sites.find(SiteKey(record.chrom, record.pos));
    if (site != m_sites.end())
        site->reference.append(record.alleles);
    else if (targetMayReach(record.chrom, record.pos))
        m_referenceAhead[record.chrom].append({record.pos, record.alleles});
}

// Until this is called the chromosome comparison is held back, since a chromosome not seen yet may
// still follow.
void MarkerAccount::referenceEnded()
{
    m_referenceEnded = true;
}

void MarkerAccount::written(const OutputWindow& window)
{
    for (const OutputWindow::Entry& entry : window.entries)
        written(entry);
    windowEnded();
}

// Must follow the last entry of each window: the two window counters decide here whether its
// imputed markers had any typed marker beside them, and then start again from 0.
void MarkerAccount::windowEnded()
{
    if (m_windowTyped == 0)
        m_counts.imputedInUntypedWindows += m_windowImputed;
    m_windowTyped = m_windowImputed = 0;
}

void MarkerAccount::written(const OutputWindow::Entry& entry, bool splitPart)
{
    // A further part of a split marker adds its alleles for the pairing in finish() but no count,
    // or one marker sent would be counted as several returned.
    if (!entry.targetOnly && splitPart) {
        const auto site = m_sites.find(SiteKey(entry.chrom, entry.pos));
        if (site != m_sites.end())
            site->returned.append(entry.alleles);
        return;
    }
    m_windowTyped += !entry.targetOnly && !entry.imputed;
    m_windowImputed += !entry.targetOnly && entry.imputed;
    if (!entry.targetOnly) {
        ++m_counts.markersReturned;
        if (entry.chrom != m_outputChrom) {
            // Distances to typed markers do not reach across chromosomes, so the open run ends
            // here with no typed marker after it.
            closeImputedRun(false);
            m_outputChrom = entry.chrom;
            m_typedSeen = false;
        }
        if (entry.imputed) {
            ++m_counts.imputed;
            ++m_imputedRun;
            // An imputed marker stands for no target record, so it must not reach the site's
            // returned alleles below.
            return;
        }
        // The run is closed before m_typedSeen is set, because the flag has to tell whether a
        // typed marker came before the run.
        closeImputedRun(true);
        m_typedSeen = true;
    }
    // Entries found only in the target arrive here without ending an imputed run or counting as
    // returned markers.
    const auto site = m_sites.find(SiteKey(entry.chrom, entry.pos));
    if (site != m_sites.end())
        (entry.targetOnly ? site->kept : site->returned).append(entry.alleles);
}

// A run of L imputed markers: with typed markers on both sides the i-th lies
// min(i, L+1-i) markers from one, with one side only i; without any typed
// marker on the chromosome every marker is far.
void MarkerAccount::closeImputedRun(bool typedAfter)
{
    const qint64 run = m_imputedRun;
    // Cleared before any return, so a run is counted once whichever caller closes it.
    m_imputedRun = 0;
    if (run == 0)
        return;
    // With an overlap of 2 and a run of 7 between typed markers the distances are 1,2,3,4,3,2,1:
    // three exceed 2, which is 7 - 2*2. With a typed marker on one side only it would be 7 - 2 =
    // 5. Runs shorter than the overlaps give 0 rather than a negative count.
    if (m_typedSeen && typedAfter)
        m_counts.imputedFar += qMax<qint64>(0, run - 2 * qint64(m_overlap));
    else if (m_typedSeen || typedAfter)
        m_counts.imputedFar += qMax<qint64>(0, run - m_overlap);
    else
        m_counts.imputedFar += run;
}

// Settles the account once everything is served and written. The sites stay as they are and the
// counters are added to, so a second call would count them again.
void MarkerAccount::finish()
{
    // The last run of the output has no later marker to close it.
    closeImputedRun(false);
    m_outputChrom.clear();
    m_typedSeen = false;

    // Pair each returned entry with a target record it can stand for; the
    // records left over were not carried.
    for (auto site = m_sites.cbegin(); site != m_sites.cend(); ++site) {
        // A copy to strike records from: each returned entry takes the first open record it fits,
        // and at most one. With two target records A>C and one returned A>C,G, the first is paired
        // and the second stays open.
        QList<Alleles> open = site->target;
        for (const Alleles& returned : site->returned) {
            for (int t = 0; t < open.size(); ++t) {
                if (allelesFit(open.at(t), returned)) {
                    open.removeAt(t);
                    break;
                }
            }
        }
        for (const Alleles& kept : site->kept) {
            // Kept records came through unchanged, so only equal alleles match. An entry without
            // an open target record is left out of the counts.
            if (!open.removeOne(kept))
                continue;
            ++(site->reference.isEmpty() ? m_counts.keptWithoutReferenceMarker : m_counts.keptMismatchedAlleles);
            for (const Alleles& alleles : site->reference) {
                // These are a part of the mismatched ones just counted, not a group beside them.
                // The break counts a record once even if several reference markers have its
                // alleles.
                if (sameAllelesReordered(kept, alleles)) {
                    ++m_counts.keptReorderedAlleles;
                    break;
                }
            }
        }
        // Covers both the returned and the kept records: three at a site with one left open make
        // two carried.
        m_counts.carried += site->target.size() - open.size();
        for (const Alleles& target : open) {
            const QByteArray& chrom = site.key().first;
            const qint32 pos = site.key().second;
            // With no panel there is nothing to mismatch, so the worker setting the record aside
            // is the one cause left.
            if (!m_withReference) {
                ++m_counts.setAside;
                noteLost(chrom, pos, target, "setAsideByWorker");
                continue;
            }
            bool fits = false, reordered = false;
            for (const Alleles& alleles : site->reference) {
                fits = fits || allelesFit(target, alleles);
                reordered = reordered || sameAllelesReordered(target, alleles);
            }
            // Each lost record goes into exactly one of these three counters.
            if (site->reference.isEmpty())
                ++m_counts.withoutReferenceMarker;
            else if (fits)
                ++m_counts.setAside;
            else
                ++m_counts.mismatchedAlleles;
            // A subset of mismatchedAlleles: a reordered match needs a reference marker, and one
            // that fits is excluded.
            m_counts.reorderedAlleles += !fits && reordered;
            // The first condition that holds names the cause. Both causes for a record that fits
            // count as setAside above; the text only tells whether another target record shared
            // the position.
            noteLost(chrom, pos, target,
                     site->reference.isEmpty()      ? "noReferenceMarker"
                     : fits && site->target.size() > 1 ? "anotherTargetRecordTookTheMarker"
                     : fits                         ? "setAsideByWorker"
                     : reordered                    ? "allelesInAnotherOrder"
                                                    : "allelesDoNotMatch");
        }
    }
    // In target order: chromosomes as the target named them first, then positions.
    QHash<QByteArray, int> chromIndex;
    for (int i = 0; i < m_targetChromOrder.size(); ++i)
        chromIndex.insert(m_targetChromOrder.at(i), i);
    // Comparing alleles last gives records at one position a settled order, so the list does not
    // depend on the order they were noted in.
    std::sort(m_lost.begin(), m_lost.end(), [&](const LostRecord& a, const LostRecord& b) {
        const int ca = chromIndex.value(a.chrom), cb = chromIndex.value(b.chrom);
        return ca != cb ? ca < cb : a.pos != b.pos ? a.pos < b.pos : a.alleles < b.alleles;
    });
    // Cut only after sorting, so the earliest records survive. Those cut are still counted, and
    // the list and m_lostNotKept together make up all the lost records.
    if (m_lost.size() > lostRecordsKept) {
        m_lostNotKept += m_lost.size() - lostRecordsKept;
        m_lost.erase(m_lost.begin() + lostRecordsKept, m_lost.end());
    }
    if (m_withReference)
        compareChromosomes();
}

// Kept whole until sorted: the first in target order are the ones listed.
void MarkerAccount::noteLost(const QByteArray& chrom, qint32 pos, const Alleles& alleles, const QString& cause)
{
    m_lost.append({chrom, pos, alleles, cause});
}

// The keys are the strings finish() passes to noteLost(), which the summary writes as they are.
// "setAsideByWorker" has no test of its own and takes the last line, as a new key would until it
// gets one.
static QString causeText(const QString& cause)
{
    if (cause == "noReferenceMarker")
        return "no reference marker at its position";
    if (cause == "allelesDoNotMatch")
        return "its alleles do not match the reference marker's";
    if (cause == "allelesInAnotherOrder")
        return "its ALT alleles are the reference marker's in another order";
    if (cause == "anotherTargetRecordTookTheMarker")
        return "another target record at its position was matched to the reference marker it fits";
    return "set aside by imputeworker";
}

QString MarkerAccount::LostRecord::text() const
{
    // Reads like "1:12345 A>C,G (set aside by imputeworker)". The last three texts go in with one
    // arg() call, so a percent sign in one is not taken for a place to fill by the next.
    return QString("%1:%2 %3>%4 (%5)")
        .arg(QString::fromUtf8(chrom)).arg(pos)
        .arg(QString::fromUtf8(alleles.value(0)), QString::fromUtf8(QList<QByteArray>(alleles.mid(1)).join(',')),
             causeText(cause));
}

void MarkerAccount::targetMerged(const QByteArray&, qint32)
{
    ++m_counts.mergedSites;
}

void MarkerAccount::listChromosomesNotInReference()
{
    // Built afresh each time, so calling it again does not double the names.
    m_counts.chromosomesNotInReference.clear();
    for (const QByteArray& chrom : m_targetChromOrder)
        if (!m_referenceChroms.contains(chrom))
            m_counts.chromosomesNotInReference.append(QString::fromUtf8(chrom));
}

void MarkerAccount::compareChromosomes()
{
    if (m_referenceEnded)
        listChromosomesNotInReference();
}

// Looks for a chromosome missing from the reference under its name with or without the prefix.
// Target "chr7" is tried as "7", and target "7" as "chr7", "Chr7" and "CHR7".
QStringList MarkerAccount::chromosomeNamingHints() const
{
    const QByteArray prefix = "chr";
    QStringList hints;
    for (const QString& name : m_counts.chromosomesNotInReference) {
        const QByteArray chrom = name.toUtf8();
        // The prefix counts in any case of letters, but something must follow it: a name that is
        // just "chr" has nothing left to look up.
        const bool prefixed = chrom.size() > prefix.size() && chrom.left(3).toLower() == prefix;
        const QList<QByteArray> others = prefixed ? QList<QByteArray>{chrom.mid(3)}
                                                  : QList<QByteArray>{prefix + chrom, "Chr" + chrom, "CHR" + chrom};
        for (const QByteArray& other : others) {
            if (m_referenceChroms.contains(other)) {
                hints.append(QString("the target names chromosome %1, the reference %2")
                                 .arg(name, QString::fromUtf8(other)));
                break;
            }
        }
    }
    return hints;
}

// Fewer markers back than sent is a loss only when imputing; otherwise just the target's markers
// are expected to return.
bool MarkerAccount::lostData() const
{
    return m_counts.notCarried() > 0 || (m_imputing && m_counts.markersReturned < m_counts.markersSent);
}

QString MarkerAccount::reorderedText()
{
    return "imputeworker matches ALT alleles in the reference's order only";
}

QStringList MarkerAccount::reportLines() const
{
    const Counts& c = m_counts;
    QString target = QString("target records: %1 read, %2 carried into the output")
                         .arg(c.targetRecords).arg(c.carried);
    // The kept records are already part of the carried number, so this only breaks it down.
    if (c.keptUnchanged() > 0)
        target += QString(" (%1 of them unchanged: %2 without a reference marker at their position, %3 with "
                          "alleles that do not match the reference marker's%4)")
                      .arg(c.keptUnchanged()).arg(c.keptWithoutReferenceMarker).arg(c.keptMismatchedAlleles)
                      .arg(c.keptReorderedAlleles > 0
                               ? QString(", %1 of them with its alleles in another order").arg(c.keptReorderedAlleles)
                               : QString());
    if (m_withReference) {
        target += QString(", %1 not (%2 without a reference marker at their position, %3 with alleles "
                          "that do not match the reference marker's%4, %5 set aside by imputeworker)")
                      .arg(c.notCarried()).arg(c.withoutReferenceMarker).arg(c.mismatchedAlleles)
                      .arg(c.reorderedAlleles > 0 ? QString(", %1 of them %2").arg(c.reorderedAlleles).arg(reorderedText())
                                                  : QString())
                      .arg(c.setAside);
        if (!c.chromosomesNotInReference.isEmpty())
            target += QString("; the reference panel has no chromosome %1")
                          .arg(c.chromosomesNotInReference.join(", "));
    } else {
        target += QString(", %1 set aside by imputeworker").arg(c.setAside);
    }
    QString markers = QString("%1: %2 sent to imputeworker, %3 returned")
                          .arg(m_withReference ? "reference markers" : "markers")
                          .arg(c.markersSent).arg(c.markersReturned);
    if (m_withReference && !m_imputing)
        markers += " (without imputation only the target's markers come back)";
    else if (m_withReference)
        markers += QString(" (%1 imputed, %2 of them more than the overlap of %3 markers from the nearest "
                           "typed marker, %4 in windows without a typed marker)")
                       .arg(c.imputed).arg(c.imputedFar).arg(m_overlap).arg(c.imputedInUntypedWindows);
    return {target, markers};
}

QStringList MarkerAccount::warnings(bool suggestKeepingMismatches) const
{
    const Counts& c = m_counts;
    QStringList warnings;
    if (c.notCarried() > 0) {
        QString text = QString("%1 of %2 target records %3 not in the output")
                           .arg(c.notCarried()).arg(c.targetRecords).arg(c.notCarried() == 1 ? "is" : "are");
        // The option is suggested only if some lost record lacks a matching reference marker, as
        // it does nothing for those the worker set aside.
        if (suggestKeepingMismatches && c.withoutReferenceMarker + c.mismatchedAlleles > 0)
            text += " (--keeptargmismatches=true writes those without a matching reference marker unchanged)";
        // A few named here; the summary lists more.
        const int named = 5;
        QStringList names;
        for (int i = 0; i < m_lost.size() && i < named; ++i)
            names.append(m_lost.at(i).text());
        if (!names.isEmpty())
            text += ": " + names.join(", ");
        // Counted from the names really printed: with 12 lost and 5 named this says 7 more.
        if (c.notCarried() > names.size())
            text += QString(" and %1 more").arg(c.notCarried() - names.size());
        warnings.append(text);
        if (c.reorderedAlleles > 0)
            warnings.append(QString("%1 a reference marker's alleles in another order; %2")
                                .arg(c.reorderedAlleles == 1 ? QString("1 target record has")
                                                             : QString("%1 target records have").arg(c.reorderedAlleles),
                                     reorderedText()));
        // Naming hints are given only when records were lost, and an empty list adds no warning.
        warnings.append(chromosomeNamingHints());
    }
    if (c.keptReorderedAlleles > 0)
        warnings.append(QString("%1 a reference marker's alleles in another order; the output holds it beside "
                                "the reference marker's copy at its position, as %2")
                            .arg(c.keptReorderedAlleles == 1
                                     ? QString("1 target record kept unchanged has")
                                     : QString("%1 target records kept unchanged have").arg(c.keptReorderedAlleles),
                                 reorderedText()));
    if (m_withReference && m_imputing && c.markersReturned < c.markersSent)
        warnings.append(QString("imputeworker returned %1 of the %2 reference markers sent")
                            .arg(c.markersReturned).arg(c.markersSent));
    if (c.imputedFar > 0)
        warnings.append(QString("%1 more than %2 markers from the nearest typed marker; "
                                "their calls rest on little data")
                            .arg(c.imputedFar == 1 ? QString("1 imputed marker lies")
                                                   : QString("%1 imputed markers lie").arg(c.imputedFar))
                            .arg(m_overlap));
    if (c.imputedInUntypedWindows > 0)
        warnings.append(QString("%1 in windows without a typed marker; imputeworker gave them "
                                "the reference panel's allele frequencies")
                            .arg(c.imputedInUntypedWindows == 1
                                     ? QString("1 imputed marker lies")
                                     : QString("%1 imputed markers lie").arg(c.imputedInUntypedWindows)));
    return warnings;
}

QJsonObject MarkerAccount::summaryFields() const
{
    const Counts& c = m_counts;
    QJsonObject notCarried;
    // JSON numbers are doubles, which hold whole counts exactly up to 2^53.
    notCarried.insert("total", double(c.notCarried()));
    notCarried.insert("noReferenceMarker", double(c.withoutReferenceMarker));
    notCarried.insert("allelesDoNotMatch", double(c.mismatchedAlleles));
    notCarried.insert("setAsideByWorker", double(c.setAside));
    // Already contained in allelesDoNotMatch, so adding it to the other causes would exceed the
    // total. The same holds for the kept records below.
    notCarried.insert("allelesInAnotherOrder", double(c.reorderedAlleles));
    QJsonObject kept;
    kept.insert("total", double(c.keptUnchanged()));
    kept.insert("noReferenceMarker", double(c.keptWithoutReferenceMarker));
    kept.insert("allelesDoNotMatch", double(c.keptMismatchedAlleles));
    kept.insert("allelesInAnotherOrder", double(c.keptReorderedAlleles));
    QJsonArray lost;
    for (const LostRecord& record : m_lost) {
        QJsonObject entry;
        entry.insert("chrom", QString::fromUtf8(record.chrom));
        entry.insert("pos", record.pos);
        entry.insert("ref", QString::fromUtf8(record.alleles.value(0)));
        entry.insert("alt", QString::fromUtf8(QList<QByteArray>(record.alleles.mid(1)).join(',')));
        entry.insert("cause", record.cause);
        lost.append(entry);
    }
    QJsonObject fields;
    fields.insert("targetRecordsLost", lost);
    // Tells a reader of the summary how many lost records the list above leaves out.
    fields.insert("targetRecordsLostNotListed", double(m_lostNotKept));
    fields.insert("targetSitesMerged", double(c.mergedSites));
    fields.insert("targetSitesServedAsRead", double(c.sitesServedAsRead));
    fields.insert("targetRecordsCarried", double(c.carried));
    fields.insert("targetRecordsNotCarried", notCarried);
    fields.insert("targetRecordsKeptUnchanged", kept);
    // Also empty when there was no reference or it was not read to its end, so an empty array does
    // not prove that all names were found.
    fields.insert("chromosomesNotInReference", QJsonArray::fromStringList(c.chromosomesNotInReference));
    fields.insert("markersSent", double(c.markersSent));
    fields.insert("markersReturned", double(c.markersReturned));
    fields.insert("imputedFarFromTypedMarkers", double(c.imputedFar));
    fields.insert("imputedInWindowsWithoutTypedMarkers", double(c.imputedInUntypedWindows));
    fields.insert("overlap", m_overlap);
    return fields;
}
