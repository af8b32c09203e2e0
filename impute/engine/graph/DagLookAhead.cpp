#include "impute/engine/graph/DagLookAhead.h"

DagLookAhead::DagLookAhead(DagBuildLevel& L)
{
    // A merge reads the first level's nodes with no in-weight at hand.
    L.cellsToRows();
    for (DagBuildLevel* X = &L; X; X = X->next)
        append(*X);
}

void DagLookAhead::append(DagBuildLevel& X)
{
    m_levels.push_back(
        {X.m_cells.empty() ? X.m_rows.data() : nullptr, X.m_cells.empty() ? nullptr : X.m_cells.data(),
         &X, X.nAlleles, X.markerIndex, X.m_chainEnds.empty() ? nullptr : X.m_chainEnds.data(),
         X.m_nodeOfHap.empty() ? nullptr : X.m_nodeOfHap.data()});
}

void DagLookAhead::makeRows(int k)
{
    Level& X = m_levels[m_first + size_t(k)];
    if (!X.cells)
        return;
    X.level->cellsToRows(m_spare);
    X.rows = X.level->m_rows.data();
    X.cells = nullptr;
}

void DagLookAhead::dropFirst()
{
    ++m_first;
    // Only a look-ahead moved along the chain makes rows: its levels reach
    // each depth once. Another look-ahead over the same levels would see
    // the pointers it keeps go stale.
    if (depth() > rowDepth)
        makeRows(rowDepth);
    // The level above the new first one is the old first, which merges
    // only rewrote node by node: it has no cut-off nodes left.
    if (m_bits && depth() > 0)
        level(0).level->clearCutOffNodes(&m_reached);
    // Reclaim the dropped front now and then; the views are small.
    if (m_first >= 256 && 2 * m_first >= m_levels.size()) {
        m_levels.erase(m_levels.begin(), m_levels.begin() + std::ptrdiff_t(m_first));
        m_first = 0;
    }
}

void DagLookAhead::makeFrontRows()
{
    for (int k = 0; k <= rowDepth && k < depth(); ++k)
        makeRows(k);
}
