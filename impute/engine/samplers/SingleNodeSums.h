#pragma once

#include "impute/engine/samplers/NodeSumTable.h"

// Sums of forward mass per ordered pair of graph nodes (one individual's two
// haplotypes); (a, b) and (b, a) are different pairs.
class SingleNodeSums : public NodeSumTable<2> {
public:
    int indexOf(int node1, int node2) const
    {
        const int t[2] = {node1, node2};
        return NodeSumTable<2>::indexOf(t);
    }
    int add(int node1, int node2, float x)
    {
        const int t[2] = {node1, node2};
        return NodeSumTable<2>::add(t, x);
    }
    float value(int node1, int node2) const
    {
        const int t[2] = {node1, node2};
        return NodeSumTable<2>::value(t);
    }
    int entryNode1(int i) const { return entryNode(i, 0); }
    int entryNode2(int i) const { return entryNode(i, 1); }
};
