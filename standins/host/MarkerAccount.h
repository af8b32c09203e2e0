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

class VariantPanel;

// What went to the worker and what came back: which target records were not
// carried into the output and why, how many markers were sent and returned,
// and how many imputed markers lie far from every typed marker.
class MarkerAccount
{
public:
    struct Counts
    {
        qint64 targetRecords = 0;
        qint64 carried = 0; // as output markers or as target-only records
        qint64 withoutReferenceMarker = 0;
        qint64 mismatchedAlleles = 0;
        qint64 setAside = 0; // matchable, yet not returned by the worker
        qint64 markersSent = 0; // reference records, or target records without a reference
        qint64 markersReturned = 0;
        qint64 imputed = 0;
        qint64 imputedFar = 0; // more than the overlap away from the nearest typed marker
        qint64 imputedInUntypedWindows = 0; // in an output window without any typed marker
        QStringList chromosomesNotInReference;

        qint64 notCarried() const { return withoutReferenceMarker + mismatchedAlleles + setAside; }
    };

    MarkerAccount(bool withReference, int overlap);

    void targetServed(const HostRecord& record);
    void referenceServed(const HostRecord& record);
    // Every output window, in output order.
    void written(const OutputWindow& window);
    // The same an entry at a time: each entry of a window, then its end.
    void written(const OutputWindow::Entry& entry);
    void windowEnded();
    // After the last window. Sorts the target records that did not come back
    // by cause, reading the reference sites again (from referenceSites, an
    // unopened panel) when there are such records.
    bool finish(VariantPanel* referenceSites, QString* error);
    // For a run that failed: lists the target's chromosomes that the
    // reference lacks, reading its sites (an unopened panel) when the records
    // served do not settle it.
    bool compareChromosomes(VariantPanel* referenceSites, QString* error);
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
    struct Site
    {
        QList<QList<QByteArray>> target;
        QList<QList<QByteArray>> returned;
        QList<QList<QByteArray>> reference;
    };

    void closeImputedRun(bool typedAfter);
    void listChromosomesNotInReference();

    bool m_withReference;
    int m_overlap;
    Counts m_counts;
    QHash<SiteKey, Site> m_sites;
    QSet<QByteArray> m_targetChroms;
    QList<QByteArray> m_targetChromOrder;
    QSet<QByteArray> m_referenceChroms;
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
