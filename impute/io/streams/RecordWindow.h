#pragma once

#include "impute/io/host/ControlLines.h"
#include "impute/io/model/Marker.h"
#include "impute/io/model/MarkerList.h"

#include <QList>

// The records of a reader's current window and the overlap kept from the
// previous one. A window never spans two chromosomes and never separates
// records of one position.
template <typename Record>
class RecordWindow {
public:
    // The last n records become the overlap and the start of the next window.
    void keepLast(int n)
    {
        const int size = m_records.size();
        const int kept = n <= 0 ? 0 : qMin(n, size);
        m_overlap = m_records.mid(size - kept);
        m_records = m_overlap;
    }

    // Takes records from the source until the window holds `size` records,
    // the chromosome changes or the source runs dry, then every further
    // record at the last record's position. The source offers
    // hasNextRecord(), nextRecord() and advance().
    template <typename Source>
    void fill(int size, Source& source)
    {
        int chromosome = -1;
        if (!m_records.isEmpty())
            chromosome = m_records.first().chromosome();
        else if (source.hasNextRecord())
            chromosome = source.nextRecord().chromosome();

        while (m_records.size() < size && source.hasNextRecord()) {
            Record next = source.nextRecord();
            if (next.chromosome() != chromosome)
                break;
            m_records.append(next);
            source.advance();
        }
        if (!m_records.isEmpty()) {
            const Record last = m_records.last();
            while (source.hasNextRecord()) {
                Record next = source.nextRecord();
                if (next.chromosome() != last.chromosome() || next.position() != last.position())
                    break;
                m_records.append(next);
                source.advance();
            }
        }
        // Appending grew the list by doubling; an exact copy gives the slack
        // back for the window's whole life.
        m_records = QList<Record>(m_records.cbegin(), m_records.cend());
        rebuildMarkers();
    }

    // True when the source has no next record or its next record lies on
    // another chromosome than this window.
    template <typename Source>
    bool lastOnChromosome(Source& source) const
    {
        if (!source.hasNextRecord())
            return true;
        if (m_records.isEmpty())
            return false;
        return source.nextRecord().chromosome() != m_records.first().chromosome();
    }

    void rebuildMarkers()
    {
        QList<Marker> markers;
        markers.reserve(m_records.size());
        for (const Record& record : m_records)
            markers.append(record);
        const QString tooLarge = MarkerList::totalsError(markers);
        if (!tooLarge.isEmpty())
            exitWithError(tooLarge);
        m_markers = MarkerList(markers);
    }

    QList<Record>& records() { return m_records; }
    const QList<Record>& records() const { return m_records; }
    QList<Record>& overlap() { return m_overlap; }
    const QList<Record>& overlap() const { return m_overlap; }
    const MarkerList& markers() const { return m_markers; }

private:
    QList<Record> m_overlap;
    QList<Record> m_records;
    MarkerList m_markers;
};
