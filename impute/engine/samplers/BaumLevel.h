#pragma once

#include "impute/engine/samplers/EntryGroups.h"
#include "impute/engine/samplers/LevelLikelihoods.h"
#include "impute/engine/samplers/NodeSumTable.h"
#include "impute/io/ControlLines.h"

#include <cstddef>
#include <vector>

class SplicedGL;

// Forward values of one level (marker) for one family: the ordered edge
// tuples, one edge per haplotype, that the members' likelihoods admit from
// the parent node tuples reached so far, normalised to sum 1, with the
// members' likelihood tables of the marker (the traceback reads them back).
// Its vectors keep their capacity, so a level rebuilt for the next marker or
// sample allocates only when it outgrows every earlier use.
template <class Family>
class BaumLevel {
public:
    static constexpr int K = Family::nHaplotypes;
    using Members = typename Family::Members;

    // Builds the level for marker m from the parent tuple sums.
    template <class Level>
    void setForward(const Level& lv, int marker, const SplicedGL* gl, const Members& who,
                    const NodeSumTable<K>& parentSums)
    {
        m_marker = marker;
        for (int i = 0; i < Family::nMembers; ++i)
            m_gl[i].reset(gl, marker, who[i]);
        m_edges.clear();
        m_fwd.clear();
        m_parentTuple.clear();

        const float lowest = forwardFloor();
        float total = 0.0f;
        int nodes[K];
        for (int t = 0; t < parentSums.size(); ++t) {
            for (int k = 0; k < K; ++k)
                nodes[k] = parentSums.entryNode(t, k);
            const float v = parentSums.entryValue(t);
            Family::expand(lv, nodes, v, m_gl, [&](const int* edges, float u) {
                if (v > 0.0f && u < lowest)
                    u = lowest;
                for (int k = 0; k < K; ++k)
                    m_edges.push_back(edges[k]);
                m_fwd.push_back(u);
                m_parentTuple.push_back(t);
                total += u;
            });
        }
        for (float& f : m_fwd)
            f /= total;
        m_sum = total;
    }

    // Refills the sums with those of the level's child node tuples, in
    // entry order, and remembers each entry's child tuple.
    template <class Level>
    void setChildNodeSums(const Level& lv, NodeSumTable<K>& sums)
    {
        sums.clear();
        const int n = size();
        m_childTuple.resize(size_t(n));
        const int* edges = m_edges.data();
        int nodes[K];
        for (int j = 0; j < n; ++j, edges += K) {
            for (int k = 0; k < K; ++k)
                nodes[k] = lv.childNode(edges[k]);
            m_childTuple[size_t(j)] = sums.add(nodes, m_fwd[size_t(j)]);
        }
        m_nChildTuples = sums.size();
    }

    // Ends the process with the family's error line unless 0 <= j < size.
    void checkIndex(int j) const;

    // The first entry whose running fwd sum reaches r; size-1 when none
    // does (0 for an empty level).
    int randomEntry(double r) const { return firstEntryReaching(m_fwd.data(), size(), r); }
    // Groups the entries by their child tuple, for draws among the entries
    // leading into one tuple of the next level.
    void groupByChildTuple(EntryGroups& groups) const
    {
        groups.build(m_childTuple.data(), size(), m_nChildTuples);
    }

    int marker() const { return m_marker; }
    int size() const { return int(m_fwd.size()); }
    const int* edges(int j) const { return m_edges.data() + size_t(j) * K; }
    const float* fwd() const { return m_fwd.data(); }
    float fwd(int j) const { return m_fwd[size_t(j)]; }
    float sum() const { return m_sum; }
    int parentTuple(int j) const { return m_parentTuple[size_t(j)]; }
    LevelLikelihoods* likelihoods() { return m_gl; }

    // Heap bytes held, counted by capacity (what the level keeps).
    size_t storageBytes() const
    {
        size_t bytes = m_edges.capacity() * sizeof(int) + m_fwd.capacity() * sizeof(float)
            + (m_parentTuple.capacity() + m_childTuple.capacity()) * sizeof(int);
        for (const LevelLikelihoods& gl : m_gl)
            bytes += gl.storageBytes();
        return bytes;
    }

private:
    int m_marker = -1;
    float m_sum = 0.0f;
    std::vector<int> m_edges;  // K per entry
    std::vector<float> m_fwd;
    std::vector<int> m_parentTuple;  // entry's parent tuple in the sums it was built from
    std::vector<int> m_childTuple;   // entry's child tuple in the sums it filled
    int m_nChildTuples = 0;
    LevelLikelihoods m_gl[Family::nMembers];
};

template <class Family>
void BaumLevel<Family>::checkIndex(int j) const
{
    if (j < 0 || j >= size())
        exitWithError(Family::errorText());
}
