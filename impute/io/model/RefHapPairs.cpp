/*
 * Presents a window's records as haplotype pairs, with the markers either built from the records
 * or taken over from the caller.
 */
#include "impute/io/model/RefHapPairs.h"

RefHapPairs::RefHapPairs(const SampleSet& samples, const QList<RefRecord>& records)
    : m_records(records)
{
    m_samples = samples;
    m_lastMarker = records.size() - 1;
    QList<Marker> markers;
    markers.reserve(records.size());
    // Appending a record as a Marker shares its data, so the allele bits are not copied.
    for (const RefRecord& record : records)
        markers.append(record);
    m_markers = MarkerList(markers);
}

RefHapPairs::RefHapPairs(const SampleSet& samples, const QList<RefRecord>& records,
                         const MarkerList& markers)
    : m_records(records)
{
    Q_ASSERT(markers.nMarkers() == records.size());
    m_samples = samples;
    m_lastMarker = records.size() - 1;
    m_markers = markers;
}

RefHapPairs::~RefHapPairs() = default;
