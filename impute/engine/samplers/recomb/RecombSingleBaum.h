#pragma once

#include "impute/engine/samplers/CheckpointSlots.h"
#include "impute/engine/samplers/SamplerRandom.h"
#include "impute/engine/samplers/recomb/RecombBaumLevel.h"
#include "impute/engine/samplers/recomb/RecombLevelTables.h"
#include "impute/engine/samplers/recomb/RecombNodeSums.h"
#include "impute/engine/samplers/recomb/RecombSampleModel.h"
#include "impute/io/model/HapPair.h"

#include <QList>

#include <cstddef>
#include <memory>
#include <vector>

class FuzzyGL;
class IbsSets;
class ImmutableDag;
class RecombModelInput;

// Samples haplotype pairs for one individual from a hidden Markov model over
// ordered pairs of graph edges in which each haplotype may leave its path
// between two levels with the level's switch probability. States are limited
// to the edges of haplotypes identical by state with the sample's own
// (RecombSampleModel). A scaled forward pass, optionally keeping only
// checkpoints (lowmem), is followed by a stochastic traceback. With lowmem
// every level is still kept while the whole store fits in storeBudget
// bytes: recomputing from checkpoints gives the same values, so only memory
// and time differ. Checkpoints are placed by bytes, not by levels: a new one
// starts once the levels since the last one hold sqrt(levels) times the
// mean level's bytes so far, so that the checkpoints and the one stretch
// recomputed at a time each take about that much. The levels of a real panel
// differ a hundredfold and cluster, and stretches of equal length held up to
// ten times as much where the large levels lay.
class RecombSingleBaum {
public:
    // Per sampler, that is per worker thread. A sample of a 200-sample
    // panel takes some 600 bytes a level (75 entries), so a window of a few
    // thousand markers keeps every level, while a long window goes to
    // checkpoints after two short tries of the pass: every level of 18,000
    // markers would hold 11 MB on each thread, over half the pass's peak,
    // for a few per cent of its time. A sample that outgrows the store alone
    // takes checkpoints for its own pass: the samples of one window differ
    // up to fourfold, and 3 MiB keeps every level for all but about one in
    // a hundred samples of an 1,800-marker window on a 500-sample panel.
    static constexpr size_t DefaultStoreBudget = size_t(3) << 20;

    // The samplers of one pass share a pool of entry blocks; without one
    // the sampler has a pool of its own.
    RecombSingleBaum(const RecombModelInput& modelInput, int seed, int nSamplings, bool lowmem,
                     size_t storeBudget = DefaultStoreBudget,
                     std::shared_ptr<RecombEntryPool> pool = nullptr);
    ~RecombSingleBaum();
    RecombSingleBaum(const RecombSingleBaum&) = delete;
    RecombSingleBaum& operator=(const RecombSingleBaum&) = delete;

    // nSamplings pairs for the sample at that index of the view, in draw
    // order; empty when the window has no levels.
    QList<HapPair> sample(int sample);

    int nLevels() const { return m_nLevels; }
    // Whether the last sample's forward pass kept every level, or else
    // checkpoints; false before the first.
    bool keptEveryLevel() const { return m_keptEveryLevel; }

private:
    // False when a store of every level outgrew the budget midway.
    bool forwardPass(int sample, RecombSampleModel& model);
    // Whether this sample tries to keep every level: the pass's pool gives
    // the turns. Sets the slots' mode for the sample.
    bool startTry();
    // Sizes the levels and their entry store to the mode the slots give.
    void resizeStore();
    // Whether the levels of a forward pass fill the slots in order, none
    // overwritten: then they share one entry store.
    bool keepsEveryLevel() const { return m_slots.count() >= m_nLevels; }
    // Readies the entry store for the level about to be computed in the slot.
    RecombLevelStore& storeForSlot(int slot);
    // Computes level m into the slot, making the slot's level when new.
    void computeLevel(int slot, int m, int sample, RecombSampleModel& model);
    RecombBaumLevel& previousLevel(int sample, RecombSampleModel& model);
    void sampleLastLevel(const RecombBaumLevel& level);
    void samplePreviousLevel(const RecombBaumLevel& level);
    // What the walk over the level's entries compares and weighs for draw
    // d; the target t is drawn here, so draws are set up in order.
    struct DrawWalk {
        int node1 = 0;
        int node2 = 0;
        float target = 0.0f;
        float weight[4] = {};
    };
    DrawWalk drawWalk(const RecombBaumLevel& level, int d);
    int randomPreviousEntry(const RecombBaumLevel& level, const DrawWalk& walk);
    // The entries four draws reach, walking the level once for all of them.
    void randomPreviousEntries(const RecombBaumLevel& level, const DrawWalk* walks, int nWalks, int* found);
    void setDraw(const RecombBaumLevel& level, int d, int j);
    void clearLevels();
    QList<HapPair> hapPairs(int sample) const;
    float nextDraw();

    const RecombModelInput& m_modelInput;
    const ImmutableDag& m_dag;
    const IbsSets& m_ibsSets;
    const FuzzyGL& m_gl;
    int m_nLevels;
    int m_nSamplings;
    SamplerRandom m_random;
    // In low-memory mode every level while the store fits the budget (8
    // bytes an entry), checkpoints for a sample whose store outgrew it.
    // Only its mode is read: count() is every level or less.
    CheckpointSlots m_slots;
    // The slots in use: the checkpoints first, then the levels after the
    // last one; m_current is the slot of the level at hand.
    int m_checkpoints = 0;
    int m_current = -1;
    bool m_keptEveryLevel = false;
    // Low-memory mode with a budget, until the pass keeps checkpoints for good.
    bool m_mayTry;
    size_t m_storeBudget;
    std::vector<int> m_node1;
    std::vector<int> m_node2;
    std::vector<float> m_edgeProb;
    std::vector<float> m_mass;
    std::vector<DrawWalk> m_walks;  // per draw, scratch of the traceback
    std::vector<int> m_found;
    // Per draw, the alleles drawn on each haplotype, packed as the draws'
    // pairs hold them: a row of m_rowBytes bytes per draw.
    MarkerList m_markers;
    int m_nBits = 0;
    size_t m_rowBytes = 0;
    std::vector<uchar> m_alleles1;
    std::vector<uchar> m_alleles2;
    std::vector<std::unique_ptr<RecombBaumLevel>> m_levels;
    std::shared_ptr<RecombEntryPool> m_pool;
    RecombLevelStore m_store;
    RecombNodeSums m_nodeSums;
    RecombLevelTables m_tables;
    // Rebuilt for every sample, keeping its storage.
    RecombSampleModel m_model;
};
