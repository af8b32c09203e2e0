#pragma once

#include "impute/engine/ibs/RecombNodeSums.h"
#include "impute/engine/samplers/SamplerRandom.h"
#include "impute/io/HapPair.h"

#include <QList>

#include <cstddef>
#include <memory>
#include <vector>

class Dag;
class FuzzyGL;
class IbsSets;
class RecombBaumLevel;
class RecombModelInput;
class RecombSampleModel;

// Samples haplotype pairs for one individual from a hidden Markov model over
// ordered pairs of graph edges in which each haplotype may leave its path
// between two levels with the level's switch probability. States are limited
// to the edges of haplotypes identical by state with the sample's own
// (RecombSampleModel). A scaled forward pass, optionally keeping only
// checkpoints (lowmem), is followed by a stochastic traceback. With lowmem
// every level is still kept while the whole store fits in
// LowMemoryStoreBudget bytes: recomputing from checkpoints gives the same
// values, so only memory and time differ.
class RecombSingleBaum {
public:
    static constexpr size_t LowMemoryStoreBudget = size_t(32) << 20;

    RecombSingleBaum(const RecombModelInput& modelInput, int seed, int nSamplings, bool lowmem);
    ~RecombSingleBaum();
    RecombSingleBaum(const RecombSingleBaum&) = delete;
    RecombSingleBaum& operator=(const RecombSingleBaum&) = delete;

    // nSamplings pairs for the sample at that index of the view, in draw
    // order; empty when the window has no levels.
    QList<HapPair> sample(int sample);

    int nLevels() const { return m_nLevels; }
    int nStoredLevels() const { return int(m_levels.size()); }

private:
    // False when a store of every level outgrew the budget midway.
    bool forwardPass(int sample, RecombSampleModel& model);
    void resizeStore(int nLevels);
    RecombBaumLevel& previousLevel(int sample, RecombSampleModel& model);
    void nextSlot();
    void sampleLastLevel(const RecombBaumLevel& level);
    void samplePreviousLevel(const RecombBaumLevel& level);
    int randomPreviousEntry(const RecombBaumLevel& level, int d);
    void setDraw(const RecombBaumLevel& level, int d, int j);
    void clearLevels();
    QList<HapPair> hapPairs(int sample) const;
    float nextDraw();

    const RecombModelInput& m_modelInput;
    const Dag& m_dag;
    const IbsSets& m_ibsSets;
    const FuzzyGL& m_gl;
    int m_nLevels;
    int m_nSamplings;
    SamplerRandom m_random;
    bool m_lowmem;
    int m_checkpointCount;
    // Cleared for good once a sample's levels outgrow the budget.
    bool m_keepAllLevels;
    QList<int> m_node1;
    QList<int> m_node2;
    QList<float> m_edgeProb;
    QList<float> m_mass;
    QList<QList<int>> m_alleles1;
    QList<QList<int>> m_alleles2;
    std::vector<std::unique_ptr<RecombBaumLevel>> m_levels;
    RecombNodeSums m_nodeSums;
    int m_base = -9999;
    int m_cur = -9999;
};
