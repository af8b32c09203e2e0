#include "impute/engine/ibs/RecombNodeSums.h"

#include <QtGlobal>

#include <algorithm>

void RecombNodeSums::setNodeCount(int n)
{
    m_index.assign(size_t(qMax(0, n)), -1);
    m_nodes.clear();
    openSums();
}

void RecombNodeSums::clear()
{
    for (int node : m_nodes)
        m_index[size_t(node)] = -1;
    m_nodes.clear();
    m_total = 0.0f;
}

// Once per level: the arrays only grow, and just the square the level's
// nodes span is zeroed, in place. A memset call per array cost more than
// the inline fill for squares this small.
void RecombNodeSums::openSums()
{
    m_stride = int(m_nodes.size()) + 1;
    const size_t cells = size_t(m_stride) * size_t(m_stride);
    if (m_values.size() < cells)
        m_values.resize(cells);
    if (m_sum1.size() < size_t(m_stride)) {
        m_sum1.resize(size_t(m_stride));
        m_sum2.resize(size_t(m_stride));
    }
    std::fill_n(m_values.data(), cells, 0.0f);
    std::fill_n(m_sum1.data(), m_stride, 0.0f);
    std::fill_n(m_sum2.data(), m_stride, 0.0f);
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
