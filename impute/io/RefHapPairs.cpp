/*
 * Builds a reference panel whose marker list follows the order of its records; without records the
 * last marker index is -1.
 */
#include "impute/io/RefHapPairs.h"

RefHapPairs::RefHapPairs(const SampleSet& samples, const QList<RefRecord>& records)
    : m_records(records)
{
    m_samples = samples;
    m_lastMarker = records.size() - 1;
    QList<Marker> markers;
    markers.reserve(records.size());
    for (const RefRecord& record : records)
        markers.append(record);
    m_markers = MarkerList(markers);
}

RefHapPairs::~RefHapPairs() = default;
