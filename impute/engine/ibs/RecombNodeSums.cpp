#include "impute/engine/ibs/RecombNodeSums.h"

void RecombNodeSums::setNodeCount(int n)
{
    m_nodeCount = n;
    m_nodeSum1 = QVector<float>(n, 0.0f);
    m_nodeSum2 = QVector<float>(n, 0.0f);
    m_total = 0.0f;
}

void RecombNodeSums::add(int a, int b, float x)
{
    m_pairs.add(a, b, x);
    m_nodeSum1[a] += x;
    m_nodeSum2[b] += x;
    m_total += x;
}

void RecombNodeSums::clear()
{
    for (int i = 0; i < m_pairs.size(); ++i) {
        m_nodeSum1[m_pairs.entryNode1(i)] = 0.0f;
        m_nodeSum2[m_pairs.entryNode2(i)] = 0.0f;
    }
    m_pairs.clear();
    m_total = 0.0f;
}
