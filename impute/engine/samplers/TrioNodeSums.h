#pragma once

#include "impute/engine/samplers/NodeSumTable.h"

// Sums of forward mass per ordered quadruple of graph nodes (a trio's four
// haplotypes); every permutation is a different quadruple.
class TrioNodeSums : public NodeSumTable<4> {
public:
    int indexOf(int node1, int node2, int node3, int node4) const
    {
        const int t[4] = {node1, node2, node3, node4};
        return NodeSumTable<4>::indexOf(t);
    }
    int add(int node1, int node2, int node3, int node4, float x)
    {
        const int t[4] = {node1, node2, node3, node4};
        return NodeSumTable<4>::add(t, x);
    }
    float value(int node1, int node2, int node3, int node4) const
    {
        const int t[4] = {node1, node2, node3, node4};
        return NodeSumTable<4>::value(t);
    }
    int entryNode1(int i) const { return entryNode(i, 0); }
    int entryNode2(int i) const { return entryNode(i, 1); }
    int entryNode3(int i) const { return entryNode(i, 2); }
    int entryNode4(int i) const { return entryNode(i, 3); }
};
