#pragma once

#include "impute/engine/samplers/CheckpointSlots.h"
#include "impute/engine/samplers/SamplerRandom.h"
#include "impute/engine/samplers/SingleBaumLevel.h"
#include "impute/engine/samplers/SingleNodeSums.h"
#include "impute/io/HapPair.h"

#include <QList>
#include <QVector>

class Dag;
class SplicedGL;

// Draws haplotype pairs for one sample: a scaled forward pass over ordered
// pairs of graph edges under the sample's genotype likelihoods, then a
// stochastic traceback from the last level to the first, nSamplings times.
// The graph and the view are read only and must outlive the sampler; the
// sampler itself is used by one thread at a time.
class SingleBaum {
public:
    SingleBaum(const Dag& dag, const SplicedGL& gl, int seed, int nSamplings, bool lowmem);

    // nSamplings pairs for the sample at that position of the view, in draw
    // order. Ends the process with an "ERROR" line when the likelihood
    // admits no path through the graph.
    QList<HapPair> sample(int sample);

private:
    Q_DISABLE_COPY(SingleBaum)

    void forwardPass(int sample);
    SingleBaumLevel& nextSlot();
    SingleBaumLevel& previousLevel(int sample);
    void sampleLastLevel(SingleBaumLevel& level, int sample);
    void samplePreviousLevel(SingleBaumLevel& level, int sample);
    void takeEntry(const SingleBaumLevel& level, int sample, int s, int j);
    double nodeValue(const SingleBaumLevel& level, int sample, int j) const;
    QList<HapPair> hapPairs(int sample) const;

    const Dag* m_dag;
    const SplicedGL* m_gl;
    int m_nLevels;
    int m_nSamplings;
    SamplerRandom m_random;
    QVector<int> m_node1;
    QVector<int> m_node2;
    QVector<int> m_tuple;  // per draw: the node pair's position in the level's parent sums
    QVector<double> m_nodeValue;
    QList<QList<int>> m_alleles1;
    QList<QList<int>> m_alleles2;
    CheckpointSlots m_slots;
    BaumScratch m_scratch;
    QVector<SingleBaumLevel> m_levels;
    SingleNodeSums m_nodeSums;
};
