#include "impute/engine/samplers/DuoBaum.h"

#include "impute/engine/graph/Dag.h"
#include "impute/io/SplicedGL.h"

#include <QtGlobal>

DuoBaum::DuoBaum(const Dag& dag, const SplicedGL& gl, int seed, int nSamplings, bool lowmem)
    : m_dag(&dag),
      m_gl(&gl),
      m_nLevels(dag.nLevels()),
      m_nSamplings(qMax(0, nSamplings)),
      m_random(uint(seed)),
      m_nodeA(m_nSamplings, 0),
      m_nodeB(m_nSamplings, 0),
      m_nodeC(m_nSamplings, 0),
      m_tuple(m_nSamplings, 0),
      m_nodeValue(m_nSamplings, 0.0),
      m_slots(m_nLevels, lowmem),
      m_levels(m_slots.count(), DuoBaumLevel(&dag, &gl, &m_scratch))
{
    QList<int> zeros;
    zeros.reserve(m_nLevels);
    for (int m = 0; m < m_nLevels; ++m)
        zeros.append(0);
    for (int s = 0; s < m_nSamplings; ++s) {
        m_allelesA.append(zeros);
        m_allelesB.append(zeros);
        m_allelesC.append(zeros);
    }
}

QList<HapPair> DuoBaum::sample(int parent, int offspring)
{
    if (m_nSamplings == 0 || m_nLevels == 0)
        return hapPairs(parent, offspring);
    forwardPass(parent, offspring);
    sampleLastLevel(m_levels[m_slots.current()], parent, offspring);
    for (int i = 1; i < m_nLevels; ++i)
        samplePreviousLevel(previousLevel(parent, offspring), parent, offspring);
    return hapPairs(parent, offspring);
}

void DuoBaum::forwardPass(int parent, int offspring)
{
    m_nodeSums.clear();
    m_nodeSums.add(0, 0, 0, 1.0f);
    m_slots.startForward();
    for (int m = 0; m < m_nLevels; ++m)
        nextSlot().computeLevel(m, parent, offspring, m_nodeSums);
}

DuoBaumLevel& DuoBaum::nextSlot()
{
    return m_levels[m_slots.next()];
}

DuoBaumLevel& DuoBaum::previousLevel(int parent, int offspring)
{
    if (!m_slots.atBase())
        return m_levels[m_slots.back()];
    DuoBaumLevel& checkpoint = m_levels[m_slots.rewind()];
    checkpoint.setChildNodeSums(m_nodeSums);
    int m = checkpoint.marker();
    while (m_slots.current() < m_slots.count() - 1)
        nextSlot().computeLevel(++m, parent, offspring, m_nodeSums);
    return m_levels[m_slots.current()];
}

void DuoBaum::sampleLastLevel(DuoBaumLevel& level, int parent, int offspring)
{
    for (int s = 0; s < m_nSamplings; ++s) {
        const int j = level.randomEntry(m_random.nextDouble());
        takeEntry(level, parent, offspring, s, j);
    }
}

void DuoBaum::samplePreviousLevel(DuoBaumLevel& level, int parent, int offspring)
{
    for (int s = 0; s < m_nSamplings; ++s) {
        const double target = m_random.nextDouble() * m_nodeValue.at(s);
        const int j = level.randomParentEntry(m_tuple.at(s), target);
        takeEntry(level, parent, offspring, s, j);
    }
}

void DuoBaum::takeEntry(const DuoBaumLevel& level, int parent, int offspring, int s, int j)
{
    level.checkIndex(j);
    const int m = level.marker();
    const int eA = level.edgeA(j);
    const int eB = level.edgeB(j);
    const int eC = level.edgeC(j);
    m_nodeA[s] = m_dag->parentNode(m, eA);
    m_nodeB[s] = m_dag->parentNode(m, eB);
    m_nodeC[s] = m_dag->parentNode(m, eC);
    m_tuple[s] = level.parentTuple(j);
    m_nodeValue[s] = nodeValue(level, parent, offspring, j);
    m_allelesA[s][m] = m_dag->symbol(m, eA);
    m_allelesB[s][m] = m_dag->symbol(m, eB);
    m_allelesC[s][m] = m_dag->symbol(m, eC);
}

double DuoBaum::nodeValue(const DuoBaumLevel& level, int parent, int offspring, int j) const
{
    const int m = level.marker();
    const int eA = level.edgeA(j);
    const int eB = level.edgeB(j);
    const int eC = level.edgeC(j);
    const int aA = m_dag->symbol(m, eA);
    const double gP = m_gl->gl(m, parent, aA, m_dag->symbol(m, eB));
    const double gO = m_gl->gl(m, offspring, aA, m_dag->symbol(m, eC));
    const double pA = m_dag->condEdgeProb(m, eA);
    const double pB = m_dag->condEdgeProb(m, eB);
    const double pC = m_dag->condEdgeProb(m, eC);
    const double mass = double(level.sum() * level.fwd(j));
    return mass / ((gP * gO) * (pC * (pA * pB)));
}

QList<HapPair> DuoBaum::hapPairs(int parent, int offspring) const
{
    const MarkerList markers = m_gl->markers();
    const SampleSet samples = m_gl->samples();
    QList<HapPair> pairs;
    for (int s = 0; s < m_nSamplings; ++s) {
        pairs.append(HapPair(markers, samples, parent, m_allelesA.at(s), m_allelesB.at(s)));
        pairs.append(HapPair(markers, samples, offspring, m_allelesA.at(s), m_allelesC.at(s)));
    }
    return pairs;
}
