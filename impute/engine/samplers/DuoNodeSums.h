#pragma once

#include "impute/engine/samplers/NodeSumTable.h"

// Sums of forward mass per ordered triple of graph nodes (a duo's three
// haplotypes); every permutation is a different triple.
class DuoNodeSums : public NodeSumTable<3> {
public:
    int indexOf(int node1, int node2, int node3) const
    {
        const int t[3] = {node1, node2, node3};
        return NodeSumTable<3>::indexOf(t);
    }
    int add(int node1, int node2, int node3, float x)
    {
        const int t[3] = {node1, node2, node3};
        return NodeSumTable<3>::add(t, x);
    }
    float value(int node1, int node2, int node3) const
    {
        const int t[3] = {node1, node2, node3};
        return NodeSumTable<3>::value(t);
    }
    int entryNode1(int i) const { return entryNode(i, 0); }
    int entryNode2(int i) const { return entryNode(i, 1); }
    int entryNode3(int i) const { return entryNode(i, 2); }
};
