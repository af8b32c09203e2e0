#pragma once

#include "impute/engine/samplers/BaumLevel.h"
#include "impute/engine/samplers/CheckpointSlots.h"
#include "impute/engine/samplers/EntryGroups.h"
#include "impute/engine/samplers/NodeSumTable.h"
#include "impute/engine/samplers/SamplerRandom.h"
#include "impute/io/model/HapPair.h"
#include "impute/io/model/SplicedGL.h"

#include <QList>

#include <cstddef>
#include <memory>
#include <vector>

class Dag;

// The sampler of one family kind as its worker sees it.
template <class Family>
class FamilySampler {
public:
    virtual ~FamilySampler() = default;
    // nSamplings draws for the members, in draw order (Family::appendPairs
    // per draw). Ends the process with an "ERROR" line when the likelihoods
    // admit no path through the graph.
    virtual QList<HapPair> sample(const typename Family::Members& who) = 0;
};

// The sampler for the graph's concrete kind (see BaumGraphs.h), so that the
// hot loops read the graph without virtual calls.
template <class Family>
std::unique_ptr<FamilySampler<Family>> makeFamilySampler(const Dag& dag, const SplicedGL& gl,
                                                         int seed, int nSamplings, bool lowmem,
                                                         size_t storeBudget);

// Draws the haplotypes of one family jointly from a hidden Markov model whose
// states are tuples of graph edges, one per haplotype: a scaled forward pass
// over the levels, then a stochastic traceback from the last level to the
// first, nSamplings times. The graph and the view are read only and outlive
// the sampler; the sampler is used by one thread at a time.
template <class Family, class Graph>
class BaumSampler final : public FamilySampler<Family> {
public:
    static constexpr int K = Family::nHaplotypes;
    using Members = typename Family::Members;
    using Level = BaumLevel<Family>;

    BaumSampler(Graph graph, const SplicedGL& gl, int seed, int nSamplings, bool lowmem,
                size_t storeBudget)
        : m_graph(graph),
          m_gl(&gl),
          m_nLevels(graph.nLevels()),
          m_nSamplings(qMax(0, nSamplings)),
          m_random(uint(seed)),
          m_tuple(size_t(m_nSamplings), 0),
          m_nodeValue(size_t(m_nSamplings), 0.0),
          m_slots(m_nLevels, lowmem, storeBudget)
    {
        m_alleles.assign(size_t(m_nSamplings) * K * size_t(m_nLevels), 0);
    }

    QList<HapPair> sample(const Members& who) override
    {
        if (m_nSamplings == 0 || m_nLevels == 0)
            return hapPairs(who);
        if (!forwardPass(who)) {
            m_slots.dropToCheckpoints();
            m_levels.resize(size_t(m_slots.count()));
            m_levels.shrink_to_fit();
            m_stores.clear();
            m_stores.shrink_to_fit();
            forwardPass(who);
        }
        sampleLastLevel(m_levels[size_t(m_slots.current())]);
        for (int i = 1; i < m_nLevels; ++i)
            samplePreviousLevel(previousLevel(who));
        return hapPairs(who);
    }

private:
    // Whether the levels of a forward pass fill the slots in order, none
    // overwritten: then they share one entry store.
    bool keepsEveryLevel() const { return m_slots.count() >= m_nLevels; }

    // The entry store of the level about to be computed in the slot.
    BaumEntries<K>& storeForSlot(int slot)
    {
        if (keepsEveryLevel())
            return m_stores[0];
        BaumEntries<K>& store = m_stores[size_t(slot)];
        store.clear();
        return store;
    }

    // False when a store of every level outgrew the budget midway.
    bool forwardPass(const Members& who)
    {
        if (m_levels.size() != size_t(m_slots.count()))
            m_levels.resize(size_t(m_slots.count()));
        const size_t nStores = keepsEveryLevel() ? 1 : size_t(m_slots.count());
        if (m_stores.size() != nStores)
            m_stores.resize(nStores);
        if (keepsEveryLevel())
            m_stores[0].clear();
        m_nodeSums.clear();
        const int root[K] = {};
        m_nodeSums.add(root, 1.0f);
        m_slots.startForward();
        size_t levelBytes = m_levels.size() * sizeof(Level);
        for (int m = 0; m < m_nLevels; ++m) {
            const int slot = m_slots.next();
            Level& level = m_levels[size_t(slot)];
            computeLevel(level, m, who, storeForSlot(slot));
            if (m_slots.isBudgeted()) {
                levelBytes += level.storageBytes();
                if (!m_slots.fits(levelBytes + m_stores[0].storageBytes()))
                    return false;
            }
        }
        return true;
    }

    // Levels ahead of the one computed or traced whose graph arrays are
    // asked for: one level's work covers a miss, two leave room.
    static constexpr int PrefetchDistance = 2;

    void computeLevel(Level& level, int m, const Members& who, BaumEntries<K>& store)
    {
        if (m + PrefetchDistance < m_nLevels)
            m_graph.level(m + PrefetchDistance).prefetchForward();
        const auto lv = m_graph.level(m);
        level.setForward(lv, m, m_gl, who, m_nodeSums, store);
        level.setChildNodeSums(lv, m_nodeSums);
    }

    // The level before the current one; in checkpoint mode the stretch after
    // the previous checkpoint is recomputed when the traceback reaches it.
    Level& previousLevel(const Members& who)
    {
        if (!m_slots.atBase())
            return m_levels[size_t(m_slots.back())];
        Level& checkpoint = m_levels[size_t(m_slots.rewind())];
        int m = checkpoint.marker();
        checkpoint.setChildNodeSums(m_graph.level(m), m_nodeSums);
        while (m_slots.current() < m_slots.count() - 1) {
            const int slot = m_slots.next();
            computeLevel(m_levels[size_t(slot)], ++m, who, storeForSlot(slot));
        }
        return m_levels[size_t(m_slots.current())];
    }

    void sampleLastLevel(Level& level)
    {
        for (int d = 1; d <= PrefetchDistance && level.marker() - d >= 0; ++d)
            m_graph.level(level.marker() - d).prefetchTraceback();
        const auto lv = m_graph.level(level.marker());
        for (int s = 0; s < m_nSamplings; ++s)
            takeEntry(lv, level, s, level.randomEntry(m_random.nextDouble()));
    }

    // Each draw picks among the entries leading into the parent tuple it
    // reached one level later, in proportion to their forward values.
    void samplePreviousLevel(Level& level)
    {
        if (level.marker() - PrefetchDistance >= 0)
            m_graph.level(level.marker() - PrefetchDistance).prefetchTraceback();
        const auto lv = m_graph.level(level.marker());
        level.groupByChildTuple(m_groups);
        for (int s = 0; s < m_nSamplings; ++s) {
            const double target = m_random.nextDouble() * m_nodeValue[size_t(s)];
            const int j = m_groups.draw(m_tuple[size_t(s)], target, level.fwd());
            takeEntry(lv, level, s, j < 0 ? level.size() : j);
        }
    }

    template <class LevelView>
    void takeEntry(const LevelView& lv, Level& level, int s, int j)
    {
        level.checkIndex(j);
        const int m = level.marker();
        const int* edges = level.edges(j);
        m_tuple[size_t(s)] = level.parentTuple(j);
        // The forward mass of the entry's parent tuple, computed back.
        const double mass = double(level.sum() * level.fwd(j));
        m_nodeValue[size_t(s)] =
            mass / Family::emissionWeight(lv, edges, level.likelihoods());
        for (int k = 0; k < K; ++k)
            m_alleles[size_t(s * K + k) * size_t(m_nLevels) + size_t(m)] = lv.symbol(edges[k]);
    }

    QList<HapPair> hapPairs(const Members& who) const
    {
        const MarkerList markers = m_gl->markers();
        const SampleSet samples = m_gl->samples();
        QList<HapPair> pairs;
        pairs.reserve(m_nSamplings * Family::nMembers);
        for (int s = 0; s < m_nSamplings; ++s) {
            const int* rows[K];
            for (int k = 0; k < K; ++k)
                rows[k] = m_alleles.data() + size_t(s * K + k) * size_t(m_nLevels);
            Family::appendPairs(pairs, markers, samples, who, rows);
        }
        return pairs;
    }

    Graph m_graph;
    const SplicedGL* m_gl;
    int m_nLevels;
    int m_nSamplings;
    SamplerRandom m_random;
    std::vector<int> m_tuple;  // per draw: the parent tuple reached, in the level's parent sums
    std::vector<double> m_nodeValue;  // per draw: that tuple's forward mass
    std::vector<int> m_alleles;  // per draw and haplotype, a row of levels: the alleles drawn
    CheckpointSlots m_slots;
    std::vector<Level> m_levels;
    std::vector<BaumEntries<K>> m_stores;  // one for all levels, or one per slot
    NodeSumTable<K> m_nodeSums;
    EntryGroups m_groups;  // the traced level's entries by child tuple
};
