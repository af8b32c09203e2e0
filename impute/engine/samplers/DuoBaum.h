#pragma once

#include "impute/engine/samplers/CheckpointSlots.h"
#include "impute/engine/samplers/DuoBaumLevel.h"
#include "impute/engine/samplers/DuoNodeSums.h"
#include "impute/engine/samplers/SamplerRandom.h"
#include "impute/io/HapPair.h"

#include <QList>
#include <QVector>

class Dag;
class SplicedGL;

// Draws haplotypes jointly for a parent and offspring over one graph: A is
// the parent's transmitted haplotype, B its other one and C the offspring's
// haplotype from the absent parent. Otherwise as SingleBaum.
class DuoBaum {
public:
    DuoBaum(const Dag& dag, const SplicedGL& gl, int seed, int nSamplings, bool lowmem);

    // 2 * nSamplings pairs: per draw the parent's (A, B), then the
    // offspring's (A, C). Ends the process with an "ERROR" line when no
    // combination of paths fits both samples.
    QList<HapPair> sample(int parent, int offspring);

private:
    Q_DISABLE_COPY(DuoBaum)

    void forwardPass(int parent, int offspring);
    DuoBaumLevel& nextSlot();
    DuoBaumLevel& previousLevel(int parent, int offspring);
    void sampleLastLevel(DuoBaumLevel& level, int parent, int offspring);
    void samplePreviousLevel(DuoBaumLevel& level, int parent, int offspring);
    void takeEntry(const DuoBaumLevel& level, int parent, int offspring, int s, int j);
    double nodeValue(const DuoBaumLevel& level, int parent, int offspring, int j) const;
    QList<HapPair> hapPairs(int parent, int offspring) const;

    const Dag* m_dag;
    const SplicedGL* m_gl;
    int m_nLevels;
    int m_nSamplings;
    SamplerRandom m_random;
    QVector<int> m_nodeA;
    QVector<int> m_nodeB;
    QVector<int> m_nodeC;
    QVector<int> m_tuple;
    QVector<double> m_nodeValue;
    QList<QList<int>> m_allelesA;
    QList<QList<int>> m_allelesB;
    QList<QList<int>> m_allelesC;
    CheckpointSlots m_slots;
    BaumScratch m_scratch;
    QVector<DuoBaumLevel> m_levels;
    DuoNodeSums m_nodeSums;
};
