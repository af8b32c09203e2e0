/*
 * Picks one width for a whole array from its largest value, so a single entry of 65,536 puts all
 * its entries in 32 bits.
 */
#include "impute/engine/graph/DagIndexArray.h"

#include <algorithm>

DagIndexArray::DagIndexArray(const QVector<int>& values)
{
    const int largest = values.isEmpty() ? 0 : *std::max_element(values.cbegin(), values.cend());
    m_wide = largest > narrowLimit;
    if (m_wide) {
        m_wideValues.resize(values.size());
        std::copy(values.cbegin(), values.cend(), m_wideValues.begin());
    } else {
        m_values.resize(values.size());
        std::copy(values.cbegin(), values.cend(), m_values.begin());
    }
}
