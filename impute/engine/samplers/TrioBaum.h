#pragma once

#include "impute/engine/samplers/CheckpointSlots.h"
#include "impute/engine/samplers/SamplerRandom.h"
#include "impute/engine/samplers/TrioBaumLevel.h"
#include "impute/engine/samplers/TrioNodeSums.h"
#include "impute/io/HapPair.h"

#include <QList>
#include <QVector>

class Dag;
class SplicedGL;

// Draws haplotypes jointly for a father, mother and offspring over one
// graph: A and B are the father's (A transmitted), C and D the mother's (C
// transmitted); the offspring carries (A, C). Otherwise as SingleBaum.
class TrioBaum {
public:
    TrioBaum(const Dag& dag, const SplicedGL& gl, int seed, int nSamplings, bool lowmem);

    // 3 * nSamplings pairs: per draw the father's (A, B), the mother's
    // (C, D) and the offspring's (A, C). Ends the process with an "ERROR"
    // line when no combination of paths fits all three samples.
    QList<HapPair> sample(int father, int mother, int offspring);

private:
    Q_DISABLE_COPY(TrioBaum)

    void forwardPass(int father, int mother, int offspring);
    TrioBaumLevel& nextSlot();
    TrioBaumLevel& previousLevel(int father, int mother, int offspring);
    void sampleLastLevel(TrioBaumLevel& level, int father, int mother, int offspring);
    void samplePreviousLevel(TrioBaumLevel& level, int father, int mother, int offspring);
    void takeEntry(const TrioBaumLevel& level, int father, int mother, int offspring, int s,
                   int j);
    double nodeValue(const TrioBaumLevel& level, int father, int mother, int offspring,
                     int j) const;
    QList<HapPair> hapPairs(int father, int mother, int offspring) const;

    const Dag* m_dag;
    const SplicedGL* m_gl;
    int m_nLevels;
    int m_nSamplings;
    SamplerRandom m_random;
    QVector<int> m_nodeA;
    QVector<int> m_nodeB;
    QVector<int> m_nodeC;
    QVector<int> m_nodeD;
    QVector<int> m_tuple;
    QVector<double> m_nodeValue;
    QList<QList<int>> m_allelesA;
    QList<QList<int>> m_allelesB;
    QList<QList<int>> m_allelesC;
    QList<QList<int>> m_allelesD;
    CheckpointSlots m_slots;
    BaumScratch m_scratch;
    QVector<TrioBaumLevel> m_levels;
    TrioNodeSums m_nodeSums;
};
