/*
 * Stores the pairs as given and turns only the marker list round; an empty list keeps the forward
 * defaults.
 */
#include "impute/io/model/HapPairs.h"

HapPairs::HapPairs() = default;

HapPairs::HapPairs(const QList<HapPair>& pairs, bool reverse) : m_pairs(pairs)
{
    if (pairs.isEmpty())
        return;
    m_reversed = reverse;
    m_markers = MarkerList::oriented(pairs.first().markers(), reverse);
    m_lastMarker = m_markers.nMarkers() - 1;
}

HapPairs::~HapPairs() = default;
