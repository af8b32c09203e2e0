#include "impute/engine/samplers/TrioBaum.h"

#include "impute/engine/graph/Dag.h"
#include "impute/io/SplicedGL.h"

#include <QtGlobal>

TrioBaum::TrioBaum(const Dag& dag, const SplicedGL& gl, int seed, int nSamplings, bool lowmem)
    : m_dag(&dag),
      m_gl(&gl),
      m_nLevels(dag.nLevels()),
      m_nSamplings(qMax(0, nSamplings)),
      m_random(uint(seed)),
      m_nodeA(m_nSamplings, 0),
      m_nodeB(m_nSamplings, 0),
      m_nodeC(m_nSamplings, 0),
      m_nodeD(m_nSamplings, 0),
      m_tuple(m_nSamplings, 0),
      m_nodeValue(m_nSamplings, 0.0),
      m_slots(m_nLevels, lowmem),
      m_levels(m_slots.count(), TrioBaumLevel(&dag, &gl, &m_scratch))
{
    QList<int> zeros;
    zeros.reserve(m_nLevels);
    for (int m = 0; m < m_nLevels; ++m)
        zeros.append(0);
    for (int s = 0; s < m_nSamplings; ++s) {
        m_allelesA.append(zeros);
        m_allelesB.append(zeros);
        m_allelesC.append(zeros);
        m_allelesD.append(zeros);
    }
}

QList<HapPair> TrioBaum::sample(int father, int mother, int offspring)
{
    if (m_nSamplings == 0 || m_nLevels == 0)
        return hapPairs(father, mother, offspring);
    forwardPass(father, mother, offspring);
    sampleLastLevel(m_levels[m_slots.current()], father, mother, offspring);
    for (int i = 1; i < m_nLevels; ++i)
        samplePreviousLevel(previousLevel(father, mother, offspring), father, mother, offspring);
    return hapPairs(father, mother, offspring);
}

void TrioBaum::forwardPass(int father, int mother, int offspring)
{
    m_nodeSums.clear();
    m_nodeSums.add(0, 0, 0, 0, 1.0f);
    m_slots.startForward();
    for (int m = 0; m < m_nLevels; ++m)
        nextSlot().computeLevel(m, father, mother, offspring, m_nodeSums);
}

TrioBaumLevel& TrioBaum::nextSlot()
{
    return m_levels[m_slots.next()];
}

TrioBaumLevel& TrioBaum::previousLevel(int father, int mother, int offspring)
{
    if (!m_slots.atBase())
        return m_levels[m_slots.back()];
    TrioBaumLevel& checkpoint = m_levels[m_slots.rewind()];
    checkpoint.setChildNodeSums(m_nodeSums);
    int m = checkpoint.marker();
    while (m_slots.current() < m_slots.count() - 1)
        nextSlot().computeLevel(++m, father, mother, offspring, m_nodeSums);
    return m_levels[m_slots.current()];
}

void TrioBaum::sampleLastLevel(TrioBaumLevel& level, int father, int mother, int offspring)
{
    for (int s = 0; s < m_nSamplings; ++s) {
        const int j = level.randomEntry(m_random.nextDouble());
        takeEntry(level, father, mother, offspring, s, j);
    }
}

void TrioBaum::samplePreviousLevel(TrioBaumLevel& level, int father, int mother, int offspring)
{
    for (int s = 0; s < m_nSamplings; ++s) {
        const double target = m_random.nextDouble() * m_nodeValue.at(s);
        const int j = level.randomParentEntry(m_tuple.at(s), target);
        takeEntry(level, father, mother, offspring, s, j);
    }
}

void TrioBaum::takeEntry(const TrioBaumLevel& level, int father, int mother, int offspring,
                         int s, int j)
{
    level.checkIndex(j);
    const int m = level.marker();
    const int eA = level.edgeA(j);
    const int eB = level.edgeB(j);
    const int eC = level.edgeC(j);
    const int eD = level.edgeD(j);
    m_nodeA[s] = m_dag->parentNode(m, eA);
    m_nodeB[s] = m_dag->parentNode(m, eB);
    m_nodeC[s] = m_dag->parentNode(m, eC);
    m_nodeD[s] = m_dag->parentNode(m, eD);
    m_tuple[s] = level.parentTuple(j);
    m_nodeValue[s] = nodeValue(level, father, mother, offspring, j);
    m_allelesA[s][m] = m_dag->symbol(m, eA);
    m_allelesB[s][m] = m_dag->symbol(m, eB);
    m_allelesC[s][m] = m_dag->symbol(m, eC);
    m_allelesD[s][m] = m_dag->symbol(m, eD);
}

double TrioBaum::nodeValue(const TrioBaumLevel& level, int father, int mother, int offspring,
                           int j) const
{
    const int m = level.marker();
    const int eA = level.edgeA(j);
    const int eB = level.edgeB(j);
    const int eC = level.edgeC(j);
    const int eD = level.edgeD(j);
    const int aA = m_dag->symbol(m, eA);
    const int aC = m_dag->symbol(m, eC);
    const double gF = m_gl->gl(m, father, aA, m_dag->symbol(m, eB));
    const double gM = m_gl->gl(m, mother, aC, m_dag->symbol(m, eD));
    const double gO = m_gl->gl(m, offspring, aA, aC);
    const double pA = m_dag->condEdgeProb(m, eA);
    const double pB = m_dag->condEdgeProb(m, eB);
    const double pC = m_dag->condEdgeProb(m, eC);
    const double pD = m_dag->condEdgeProb(m, eD);
    const double mass = double(level.sum() * level.fwd(j));
    return mass / (((gF * gM) * gO) * (((pA * pB) * pC) * pD));
}

QList<HapPair> TrioBaum::hapPairs(int father, int mother, int offspring) const
{
    const MarkerList markers = m_gl->markers();
    const SampleSet samples = m_gl->samples();
    QList<HapPair> pairs;
    for (int s = 0; s < m_nSamplings; ++s) {
        pairs.append(HapPair(markers, samples, father, m_allelesA.at(s), m_allelesB.at(s)));
        pairs.append(HapPair(markers, samples, mother, m_allelesC.at(s), m_allelesD.at(s)));
        pairs.append(HapPair(markers, samples, offspring, m_allelesA.at(s), m_allelesC.at(s)));
    }
    return pairs;
}
