#include "impute/engine/samplers/recomb/RecombNodeSums.h"

#include <QtGlobal>

#include <cstring>

void RecombNodeSums::setNodeCount(int n)
{
    m_index.assign(size_t(qMax(0, n)), -1);
    m_nodes.assign(m_index.size(), 0);
    m_count = 0;
    openSums();
}

void RecombNodeSums::clear()
{
    for (int i = 0; i < m_count; ++i)
        m_index[size_t(m_nodes[size_t(i)])] = -1;
    m_count = 0;
    m_total = 0.0f;
}

// Once per level: the square is zeroed as one block of bytes (cells past
// it are stale and never read); assign zeroed it a float at a time and
// showed in profiles.
void RecombNodeSums::openSums()
{
    m_stride = m_count + 1;
    const size_t cells = size_t(m_stride) * size_t(m_stride);
    if (m_values.size() < cells)
        m_values.resize(cells);
    if (m_sum1.size() < size_t(m_stride)) {
        m_sum1.resize(size_t(m_stride));
        m_sum2.resize(size_t(m_stride));
    }
    std::memset(m_values.data(), 0, cells * sizeof(float));
    std::memset(m_sum1.data(), 0, size_t(m_stride) * sizeof(float));
    std::memset(m_sum2.data(), 0, size_t(m_stride) * sizeof(float));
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
