#pragma once

#include "impute/io/model/Marker.h"

#include <QList>
#include <QSharedData>
#include <QString>
#include <QVector>

// One order of a window's markers with the running sums that place each
// marker in packed arrays (n+1 entries each, starting at 0).
class MarkerListData : public QSharedData {
public:
    QList<Marker> markers;
    QVector<int> sumAlleles;
    QVector<int> sumGenotypes;
    QVector<int> sumHaplotypeBits;
};

// The ordered markers of a window, held in both orders at once so that a
// reversed view costs nothing. Never changed after construction.
class MarkerList {
public:
    MarkerList();
    explicit MarkerList(const QList<Marker>& markers);

    // Empty, or why a window of these markers cannot be held: packed arrays
    // are indexed by int, so no total may pass that range.
    static QString totalsError(const QList<Marker>& markers);

    static MarkerList oriented(const MarkerList& list, bool reverse);
    // Markers start..end-1 of the current order; an end beyond the list stops
    // at its end.
    static MarkerList restrict(const MarkerList& list, int start, int end);

    int nMarkers() const { return m_current->markers.size(); }
    Marker marker(int m) const { return m_current->markers.at(m); }
    const QList<Marker>& markers() const { return m_current->markers; }

    int sumAlleles(int m) const { return m_current->sumAlleles.at(m); }
    int sumGenotypes(int m) const { return m_current->sumGenotypes.at(m); }
    int sumHaplotypeBits(int m) const { return m_current->sumHaplotypeBits.at(m); }
    // All nMarkers+1 bit offsets of the current order, for inner loops.
    const int* haplotypeBitOffsets() const { return m_current->sumHaplotypeBits.constData(); }

    bool operator==(const MarkerList& other) const;
    bool operator!=(const MarkerList& other) const { return !(*this == other); }

private:
    MarkerList(const QExplicitlySharedDataPointer<MarkerListData>& current,
               const QExplicitlySharedDataPointer<MarkerListData>& opposite)
        : m_current(current), m_opposite(opposite)
    {
    }

    QExplicitlySharedDataPointer<MarkerListData> m_current;
    QExplicitlySharedDataPointer<MarkerListData> m_opposite;
};

Q_DECLARE_TYPEINFO(MarkerList, Q_MOVABLE_TYPE);

// A leading 0, then the running sums of nAlleles / genotype counts.
QList<int> cumulativeAlleleCounts(const QList<Marker>& markers);
QList<int> cumulativeGenotypeCounts(const QList<Marker>& markers);
