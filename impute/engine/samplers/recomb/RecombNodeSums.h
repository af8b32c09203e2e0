#pragma once

#include <cstddef>
#include <vector>

// Forward mass per ordered pair of nodes of one level, with the per-node
// marginals and the total kept up to date as values are added, so that the
// recombination terms of a transition cost no sum over the previous level.
// The nodes that may carry mass are taken in first (addNode) and numbered
// in order; the sums are then a dense square over those numbers with one
// more row and column of zeros for every other node. Nearly every entry of
// a level reaches a pair of its own, and a dense cell costs one indexed
// load where a hashed pair cost a probe.
class RecombNodeSums {
public:
    RecombNodeSums() = default;

    // Room for the nodes 0..n-1; the sums become empty.
    void setNodeCount(int n);
    // Forgets the nodes and sums; costs the number of nodes taken in.
    void clear();
    // Takes the node in, before openSums; its index in the sums.
    int addNode(int node)
    {
        int& index = m_index[size_t(node)];
        if (index < 0) {
            index = m_count;
            m_nodes[size_t(m_count++)] = node;
        }
        return index;
    }
    // Calls feed(add) once, where add(node) takes the node in as addNode
    // does and returns its index. The arrays and the count are held in
    // locals meanwhile: an int store may alias the count, which would go
    // through memory after every node.
    template <typename Feed>
    void addNodes(Feed feed)
    {
        int* indices = m_index.data();
        int* nodes = m_nodes.data();
        int count = m_count;
        feed([indices, nodes, &count](int node) {
            int index = indices[node];
            if (index < 0) {
                index = count;
                indices[node] = count;
                nodes[count++] = node;
            }
            return index;
        });
        m_count = count;
    }
    // Zeroes the sums over the nodes taken in.
    void openSums();
    // Only the pair (a, b) holds mass, x.
    void startAt(int a, int b, float x);

    // The node's index in the sums: absent() for a node not taken in.
    int indexOf(int node) const
    {
        const int index = m_index[size_t(node)];
        return index < 0 ? absent() : index;
    }
    int absent() const { return m_count; }
    // Inline: called once per entry of every level computed.
    void addAt(int i, int j, float x)
    {
        m_values[size_t(i) * size_t(m_stride) + size_t(j)] += x;
        m_sum1[size_t(i)] += x;
        m_sum2[size_t(j)] += x;
        m_total += x;
    }
    // Calls feed(add) once, where add(i, j, x) adds as addAt does. The
    // arrays and the total are held in locals meanwhile: a float store may
    // alias the total, which would go through memory after every value.
    template <typename Feed>
    void addEach(Feed feed)
    {
        float* values = m_values.data();
        float* sum1 = m_sum1.data();
        float* sum2 = m_sum2.data();
        const size_t stride = size_t(m_stride);
        float total = m_total;
        feed([values, sum1, sum2, stride, &total](int i, int j, float x) {
            values[size_t(i) * stride + size_t(j)] += x;
            sum1[size_t(i)] += x;
            sum2[size_t(j)] += x;
            total += x;
        });
        m_total = total;
    }
    // By index; the row or column absent() holds zeros.
    float valueAt(int i, int j) const { return m_values[size_t(i) * size_t(m_stride) + size_t(j)]; }
    float sum1At(int i) const { return m_sum1[size_t(i)]; }
    float sum2At(int j) const { return m_sum2[size_t(j)]; }
    // Row i of the sums, indexed by the second node's index.
    const float* row(int i) const { return m_values.data() + size_t(i) * size_t(m_stride); }

    // By node; 0 for a node not taken in.
    float value(int a, int b) const { return valueAt(indexOf(a), indexOf(b)); }
    float nodeSum1(int a) const { return sum1At(indexOf(a)); }
    float nodeSum2(int b) const { return sum2At(indexOf(b)); }
    float total() const { return m_total; }

    int nodeCount() const { return int(m_index.size()); }
    // Nodes taken in.
    int size() const { return m_count; }

private:
    std::vector<int> m_index;  // per node: its index, -1 when not taken in
    std::vector<int> m_nodes;  // taken in, by index: the first m_count of nodeCount()
    int m_count = 0;
    int m_stride = 1;
    std::vector<float> m_values;  // stride x stride, row by first node
    std::vector<float> m_sum1;
    std::vector<float> m_sum2;
    float m_total = 0.0f;
};
