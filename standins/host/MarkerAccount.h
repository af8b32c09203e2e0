#pragma once

#include "standins/host/HostRecord.h"
#include "standins/host/OutputWindow.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

// What went to the worker and what came back: which target records were not
// carried into the output and why, how many markers were sent and returned,
// and how many imputed markers lie far from every typed marker. Learns all
// of it from the records as they are served: no panel is read twice. Of the
// reference it keeps the alleles at the target's positions only.
class MarkerAccount
{
public:
    struct Counts
    {
        qint64 targetRecords = 0;
        qint64 carried = 0; // as output markers or as target-only records
        // Of the carried: written unchanged as target-only records, by cause.
        qint64 keptWithoutReferenceMarker = 0;
        qint64 keptMismatchedAlleles = 0;
        // Of those: a reference marker's alleles in another order, so that the
        // output holds that marker's copy beside the record.
        qint64 keptReorderedAlleles = 0;
        qint64 withoutReferenceMarker = 0;
        qint64 mismatchedAlleles = 0;
        qint64 reorderedAlleles = 0; // of the mismatched: the reference's alleles in another order
        qint64 setAside = 0; // matchable, yet not returned by the worker
        qint64 markersSent = 0; // reference records, or target records without a reference
        qint64 markersReturned = 0;
        qint64 imputed = 0;
        qint64 imputedFar = 0; // more than the overlap away from the nearest typed marker
        qint64 imputedInUntypedWindows = 0; // in an output window without any typed marker
        QStringList chromosomesNotInReference;
        qint64 mergedSites = 0; // split target records served merged into a reference record's form
        qint64 sitesServedAsRead = 0; // positions the reference was not read past in time to settle

        qint64 notCarried() const { return withoutReferenceMarker + mismatchedAlleles + setAside; }
        qint64 keptUnchanged() const { return keptWithoutReferenceMarker + keptMismatchedAlleles; }
    };

    // Without imputing, a run returns the target's markers only: the
    // reference markers sent are not all expected back.
    MarkerAccount(bool withReference, int overlap, bool imputing = true);

    void targetServed(const HostRecord& record);
    // Target records of one position served merged, or as read (unsettled).
    void targetMerged(const QByteArray& chrom, qint32 pos);
    void targetSitesServedAsRead(int count) { m_counts.sitesServedAsRead += count; }

    // A target record not carried into the output.
    struct LostRecord
    {
        QByteArray chrom;
        qint32 pos = 0;
        QList<QByteArray> alleles;
        QString cause;  // the summary's key of the cause
        QString text() const; // "20:1235305 G>GT (no reference marker at its position)"
    };
    // After finish(), in target order: at most this many are kept.
    static constexpr int lostRecordsKept = 1000;
    QList<LostRecord> lostRecords() const { return m_lost; }
    void referenceServed(const HostRecord& record);
    // The panel's last record was served.
    void targetEnded();
    void referenceEnded();
    // Every output window, in output order.
    void written(const OutputWindow& window);
    // The same an entry at a time: each entry of a window, then its end. A
    // record split back from a merged one after the first is no marker more.
    void written(const OutputWindow::Entry& entry, bool splitPart = false);
    void windowEnded();
    // After the last window. Sorts the target records that did not come back,
    // or came back unchanged, by cause.
    void finish();
    // For a run that failed: lists the target's chromosomes that the
    // reference lacks, when the whole reference was served.
    void compareChromosomes();
    // Each chromosome the reference lacks under the target's name but has
    // with or without a "chr" prefix: "the target names chr20, the reference 20".
    QStringList chromosomeNamingHints() const;

    Counts counts() const { return m_counts; }
    int overlap() const { return m_overlap; }

    // After finish(): what the run lost (target records not carried, markers
    // not returned), the lines that tell the counts, the warnings (also for
    // imputed markers far from the data) and the summary's fields.
    bool lostData() const;
    QStringList reportLines() const;
    QStringList warnings(bool suggestKeepingMismatches) const;
    QJsonObject summaryFields() const;

private:
    using SiteKey = QPair<QByteArray, qint32>;
    using Alleles = QList<QByteArray>;
    struct Site
    {
        QList<Alleles> target;
        QList<Alleles> returned;
        QList<Alleles> kept; // returned as target-only records
        QList<Alleles> reference;
    };
    struct ReferenceSite
    {
        qint32 pos;
        Alleles alleles;
    };

    static QString reorderedText();
    void closeImputedRun(bool typedAfter);
    void listChromosomesNotInReference();
    void takeReferenceAhead(const QByteArray& chrom, qint32 pos);
    bool targetMayReach(const QByteArray& chrom, qint32 pos) const;

    void noteLost(const QByteArray& chrom, qint32 pos, const Alleles& alleles, const QString& cause);

    bool m_withReference;
    int m_overlap;
    QList<LostRecord> m_lost;
    qint64 m_lostNotKept = 0;
    bool m_imputing;
    Counts m_counts;
    QHash<SiteKey, Site> m_sites;
    QSet<QByteArray> m_targetChroms;
    QList<QByteArray> m_targetChromOrder;
    QSet<QByteArray> m_referenceChroms;
    bool m_referenceEnded = false;
    // Reference sites the target has not reached yet, per chromosome in
    // reference order: a target record may still come for them.
    QHash<QByteArray, QList<ReferenceSite>> m_referenceAhead;
    QByteArray m_targetChrom;
    qint32 m_targetPos = 0;
    bool m_targetEnded = false;
    // The imputed markers since the last typed marker of the current chromosome.
    QByteArray m_outputChrom;
    bool m_typedSeen = false;
    qint64 m_imputedRun = 0;
    // Of the window being written.
    qint64 m_windowTyped = 0;
    qint64 m_windowImputed = 0;
};

// Whether the worker can align a target record with these alleles to a
// reference marker with those: the same first allele, and every further
// target allele among the reference's further alleles, searched in ascending
// byte order (an identical list always fits).
bool allelesFit(const QList<QByteArray>& target, const QList<QByteArray>& reference);
