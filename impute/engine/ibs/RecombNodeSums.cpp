#include "impute/engine/ibs/RecombNodeSums.h"

void RecombNodeSums::setNodeCount(int n)
{
    m_nodeCount = n;
    m_nodeSum1.assign(size_t(qMax(0, n)), 0.0f);
    m_nodeSum2.assign(size_t(qMax(0, n)), 0.0f);
    m_total = 0.0f;
}

void RecombNodeSums::clear()
{
    for (int i = 0; i < m_pairs.size(); ++i) {
        m_nodeSum1[size_t(m_pairs.entryNode1(i))] = 0.0f;
        m_nodeSum2[size_t(m_pairs.entryNode2(i))] = 0.0f;
    }
    m_pairs.clear();
    m_total = 0.0f;
}
