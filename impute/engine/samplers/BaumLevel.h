#pragma once

#include "impute/engine/samplers/EntryGroups.h"
#include "impute/engine/samplers/LevelLikelihoods.h"
#include "impute/engine/samplers/NodeSumTable.h"
#include "impute/io/host/ControlLines.h"

#include <algorithm>
#include <cstddef>
#include <vector>

class SplicedGL;

// The forward entries of one or more levels, side by side: when every level
// is kept, all levels of a sample share one store (each level a range of
// it, so the store costs what this sample needs, not each level's largest
// size ever); with checkpoints every slot has a store of its own. The
// vectors keep their capacity from sample to sample.
template <int K>
struct BaumEntries {
    std::vector<int> edges;  // K per entry
    std::vector<float> fwd;
    std::vector<int> parentTuple;  // entry's parent tuple in the sums it was built from
    std::vector<int> childTuple;   // entry's child tuple in the sums it filled
    // Entries in use. The vectors are at least that long and never shrink,
    // so that a level writes its entries through plain pointers.
    int count = 0;

    int size() const { return count; }
    void clear() { count = 0; }
    // Room for n entries beyond those in use, growing by a quarter: the
    // store settles near a pass's largest sample within a few samples, and
    // doubling left up to half of it unused under the store budget.
    void makeRoom(int n)
    {
        const size_t need = size_t(count) + size_t(n);
        if (fwd.size() >= need)
            return;
        const size_t grown = std::max(need, fwd.size() + fwd.size() / 4);
        resizeExactly(edges, grown * K);
        resizeExactly(fwd, grown);
        resizeExactly(parentTuple, grown);
        resizeExactly(childTuple, grown);
    }
    // Resizing alone may allocate twice the size; reserving first
    // allocates exactly n.
    template <typename T>
    static void resizeExactly(std::vector<T>& v, size_t n)
    {
        if (n > v.capacity())
            v.reserve(n);
        v.resize(n);
    }
    // Heap bytes held, counted by capacity.
    size_t storageBytes() const
    {
        return edges.capacity() * sizeof(int) + fwd.capacity() * sizeof(float)
            + (parentTuple.capacity() + childTuple.capacity()) * sizeof(int);
    }
};

// Forward values of one level (marker) for one family: the ordered edge
// tuples, one edge per haplotype, that the members' likelihoods admit from
// the parent node tuples reached so far, normalised to sum 1, with the
// members' likelihood tables of the marker (the traceback reads them back).
// The entries are the level's range of a store; a level is built at the end
// of its store.
template <class Family>
class BaumLevel {
public:
    static constexpr int K = Family::nHaplotypes;
    using Members = typename Family::Members;

    // Builds the level for marker m from the parent tuple sums, appending
    // its entries to the store.
    template <class Level>
    void setForward(const Level& lv, int marker, const SplicedGL* gl, const Members& who,
                    const NodeSumTable<K>& parentSums, BaumEntries<K>& store)
    {
        m_marker = marker;
        m_store = &store;
        m_begin = store.size();
        for (int i = 0; i < Family::nMembers; ++i)
            m_gl[i].reset(gl, marker, who[i]);

        const float lowest = forwardFloor();
        float total = 0.0f;
        int nodes[K];
        // The entries go through plain pointers, refreshed when the store
        // grows: a push per array would test and write back its end each time.
        int* edgesOut = store.edges.data();
        float* fwdOut = store.fwd.data();
        int* parentOut = store.parentTuple.data();
        int at = store.count;
        int room = int(store.fwd.size());
        for (int t = 0; t < parentSums.size(); ++t) {
            for (int k = 0; k < K; ++k)
                nodes[k] = parentSums.entryNode(t, k);
            const float v = parentSums.entryValue(t);
            Family::expand(lv, nodes, v, m_gl, [&](const int* edges, float u) {
                if (v > 0.0f && u < lowest)
                    u = lowest;
                if (at == room) {
                    store.count = at;
                    store.makeRoom(1);
                    edgesOut = store.edges.data();
                    fwdOut = store.fwd.data();
                    parentOut = store.parentTuple.data();
                    room = int(store.fwd.size());
                }
                for (int k = 0; k < K; ++k)
                    edgesOut[size_t(at) * K + k] = edges[k];
                fwdOut[at] = u;
                parentOut[at] = t;
                ++at;
                total += u;
            });
        }
        store.count = at;
        m_size = store.size() - m_begin;
        float* fwd = store.fwd.data() + m_begin;
        for (int j = 0; j < m_size; ++j)
            fwd[j] /= total;
        m_sum = total;
    }

    // Refills the sums with those of the level's child node tuples, in
    // entry order, and remembers each entry's child tuple.
    template <class Level>
    void setChildNodeSums(const Level& lv, NodeSumTable<K>& sums)
    {
        sums.clear();
        std::vector<int>& childTuple = m_store->childTuple;
        if (childTuple.size() < size_t(m_begin + m_size))
            childTuple.resize(size_t(m_begin + m_size));
        const int* edges = m_store->edges.data() + size_t(m_begin) * K;
        const float* fwd = m_store->fwd.data() + m_begin;
        int* child = childTuple.data() + m_begin;
        int nodes[K];
        for (int j = 0; j < m_size; ++j, edges += K) {
            for (int k = 0; k < K; ++k)
                nodes[k] = lv.childNode(edges[k]);
            child[j] = sums.add(nodes, fwd[j]);
        }
        m_nChildTuples = sums.size();
    }

    // Ends the process with the family's error line unless 0 <= j < size.
    void checkIndex(int j) const;

    // The first entry whose running fwd sum reaches r; size-1 when none
    // does (0 for an empty level).
    int randomEntry(double r) const { return firstEntryReaching(fwd(), m_size, r); }
    // Groups the entries by their child tuple, for draws among the entries
    // leading into one tuple of the next level.
    void groupByChildTuple(EntryGroups& groups) const
    {
        groups.build(m_store->childTuple.data() + m_begin, m_size, m_nChildTuples);
    }

    int marker() const { return m_marker; }
    int size() const { return m_size; }
    const int* edges(int j) const { return m_store->edges.data() + size_t(m_begin + j) * K; }
    const float* fwd() const { return m_store->fwd.data() + m_begin; }
    float fwd(int j) const { return fwd()[j]; }
    float sum() const { return m_sum; }
    int parentTuple(int j) const { return m_store->parentTuple[size_t(m_begin + j)]; }
    LevelLikelihoods* likelihoods() { return m_gl; }

    // Heap bytes held by the level itself (its entries are the store's).
    size_t storageBytes() const
    {
        size_t bytes = 0;
        for (const LevelLikelihoods& gl : m_gl)
            bytes += gl.storageBytes();
        return bytes;
    }

private:
    int m_marker = -1;
    float m_sum = 0.0f;
    BaumEntries<K>* m_store = nullptr;
    int m_begin = 0;
    int m_size = 0;
    int m_nChildTuples = 0;
    LevelLikelihoods m_gl[Family::nMembers];
};

template <class Family>
void BaumLevel<Family>::checkIndex(int j) const
{
    if (j < 0 || j >= size())
        exitWithError(Family::errorText());
}
