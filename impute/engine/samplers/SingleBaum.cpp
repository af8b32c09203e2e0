#include "impute/engine/samplers/SingleBaum.h"

#include "impute/engine/graph/Dag.h"
#include "impute/io/SplicedGL.h"

#include <QtGlobal>

SingleBaum::SingleBaum(const Dag& dag, const SplicedGL& gl, int seed, int nSamplings, bool lowmem)
    : m_dag(&dag),
      m_gl(&gl),
      m_nLevels(dag.nLevels()),
      m_nSamplings(qMax(0, nSamplings)),
      m_random(uint(seed)),
      m_node1(m_nSamplings, 0),
      m_node2(m_nSamplings, 0),
      m_tuple(m_nSamplings, 0),
      m_nodeValue(m_nSamplings, 0.0),
      m_slots(m_nLevels, lowmem),
      m_levels(m_slots.count(), SingleBaumLevel(&dag, &gl, &m_scratch))
{
    QList<int> zeros;
    zeros.reserve(m_nLevels);
    for (int m = 0; m < m_nLevels; ++m)
        zeros.append(0);
    m_alleles1.reserve(m_nSamplings);
    m_alleles2.reserve(m_nSamplings);
    for (int s = 0; s < m_nSamplings; ++s) {
        m_alleles1.append(zeros);
        m_alleles2.append(zeros);
    }
}

QList<HapPair> SingleBaum::sample(int sample)
{
    if (m_nSamplings == 0 || m_nLevels == 0)
        return hapPairs(sample);
    forwardPass(sample);
    sampleLastLevel(m_levels[m_slots.current()], sample);
    for (int i = 1; i < m_nLevels; ++i)
        samplePreviousLevel(previousLevel(sample), sample);
    return hapPairs(sample);
}

void SingleBaum::forwardPass(int sample)
{
    m_nodeSums.clear();
    m_nodeSums.add(0, 0, 1.0f);
    m_slots.startForward();
    for (int m = 0; m < m_nLevels; ++m)
        nextSlot().computeLevel(m, sample, m_nodeSums);
}

SingleBaumLevel& SingleBaum::nextSlot()
{
    return m_levels[m_slots.next()];
}

SingleBaumLevel& SingleBaum::previousLevel(int sample)
{
    if (!m_slots.atBase())
        return m_levels[m_slots.back()];
    // The level before the checkpoint was overwritten: recompute the
    // stretch that follows the previous checkpoint.
    SingleBaumLevel& checkpoint = m_levels[m_slots.rewind()];
    checkpoint.setChildNodeSums(m_nodeSums);
    int m = checkpoint.marker();
    while (m_slots.current() < m_slots.count() - 1)
        nextSlot().computeLevel(++m, sample, m_nodeSums);
    return m_levels[m_slots.current()];
}

void SingleBaum::sampleLastLevel(SingleBaumLevel& level, int sample)
{
    for (int s = 0; s < m_nSamplings; ++s) {
        const int j = level.randomEntry(m_random.nextDouble());
        takeEntry(level, sample, s, j);
    }
}

void SingleBaum::samplePreviousLevel(SingleBaumLevel& level, int sample)
{
    for (int s = 0; s < m_nSamplings; ++s) {
        const double target = m_random.nextDouble() * m_nodeValue.at(s);
        const int j = level.randomParentEntry(m_tuple.at(s), target);
        takeEntry(level, sample, s, j);
    }
}

void SingleBaum::takeEntry(const SingleBaumLevel& level, int sample, int s, int j)
{
    level.checkIndex(j);
    const int m = level.marker();
    const int e1 = level.edge1(j);
    const int e2 = level.edge2(j);
    Q_ASSERT(s >= 0 && s < m_nSamplings);
    m_node1[s] = m_dag->parentNode(m, e1);
    m_node2[s] = m_dag->parentNode(m, e2);
    m_tuple[s] = level.parentTuple(j);
    m_nodeValue[s] = nodeValue(level, sample, j);
    m_alleles1[s][m] = m_dag->symbol(m, e1);
    m_alleles2[s][m] = m_dag->symbol(m, e2);
}

double SingleBaum::nodeValue(const SingleBaumLevel& level, int sample, int j) const
{
    const int m = level.marker();
    const int e1 = level.edge1(j);
    const int e2 = level.edge2(j);
    const float g = m_gl->gl(m, sample, m_dag->symbol(m, e1), m_dag->symbol(m, e2));
    const double p1 = m_dag->condEdgeProb(m, e1);
    const double p2 = m_dag->condEdgeProb(m, e2);
    const double mass = double(level.sum() * level.fwd(j));
    return mass / (double(g) * p1 * p2);
}

QList<HapPair> SingleBaum::hapPairs(int sample) const
{
    const MarkerList markers = m_gl->markers();
    QList<HapPair> pairs;
    pairs.reserve(m_nSamplings);
    for (int s = 0; s < m_nSamplings; ++s)
        pairs.append(HapPair(markers, m_gl->samples(), sample, m_alleles1.at(s), m_alleles2.at(s)));
    return pairs;
}
