#pragma once

#include "impute/engine/samplers/SingleNodeSums.h"

#include <vector>

// Forward mass per ordered pair of nodes, with the per-node marginals and the
// total kept up to date as values are added, so that the recombination terms
// of a transition cost no sum over the previous level.
class RecombNodeSums {
public:
    RecombNodeSums() = default;

    // Sizes the marginals for nodes 0..n-1 and zeroes them and the total.
    void setNodeCount(int n);

    int indexOf(int a, int b) const { return m_pairs.indexOf(a, b); }
    // Inline: called once per entry of every level computed.
    void add(int a, int b, float x)
    {
        m_pairs.add(a, b, x);
        m_nodeSum1[size_t(a)] += x;
        m_nodeSum2[size_t(b)] += x;
        m_total += x;
    }
    // 0 when the pair is absent.
    float value(int a, int b) const { return m_pairs.value(a, b); }
    void clear();

    int nodeCount() const { return m_nodeCount; }
    int size() const { return m_pairs.size(); }
    int capacity() const { return m_pairs.capacity(); }
    // The i-th pair in order of first arrival.
    int entryNode1(int i) const { return m_pairs.entryNode1(i); }
    int entryNode2(int i) const { return m_pairs.entryNode2(i); }
    float entryValue(int i) const { return m_pairs.entryValue(i); }
    float nodeSum1(int a) const { return m_nodeSum1[size_t(a)]; }
    float nodeSum2(int b) const { return m_nodeSum2[size_t(b)]; }
    float total() const { return m_total; }

private:
    int m_nodeCount = 0;
    SingleNodeSums m_pairs;
    std::vector<float> m_nodeSum1;
    std::vector<float> m_nodeSum2;
    float m_total = 0.0f;
};
