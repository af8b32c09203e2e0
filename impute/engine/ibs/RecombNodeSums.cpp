/*
 * Resets and reseeds the sums before a forward pass. The value table is square over the nodes in
 * m_nodes, so openSums must run after nodes are added: two nodes give stride 3 and nine zeroed
 * values.
 */
#include "impute/engine/ibs/RecombNodeSums.h"

#include <QtGlobal>

void RecombNodeSums::setNodeCount(int n)
{
    m_index.assign(size_t(qMax(0, n)), -1);
    m_nodes.clear();
    openSums();
}

void RecombNodeSums::clear()
{
    // Resets just the index entries in use, so clearing costs by nodes held, not by graph size.
    for (int node : m_nodes)
        m_index[size_t(node)] = -1;
    m_nodes.clear();
    m_total = 0.0f;
}

void RecombNodeSums::openSums()
{
    m_stride = int(m_nodes.size()) + 1;
    m_values.assign(size_t(m_stride) * size_t(m_stride), 0.0f);
    m_sum1.assign(size_t(m_stride), 0.0f);
    m_sum2.assign(size_t(m_stride), 0.0f);
    m_total = 0.0f;
}

void RecombNodeSums::startAt(int a, int b, float x)
{
    clear();
    const int i = addNode(a);
    const int j = addNode(b);
    openSums();
    addAt(i, j, x);
}
