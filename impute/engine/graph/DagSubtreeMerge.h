#pragma once

#include "impute/engine/graph/DagLookAhead.h"

#include <vector>

// Merges the subtree below one parent node of a level into another's, down
// to the tail: edges with a symbol only the merged node has move to the
// survivor, edges both have are joined (weights added, the merged one
// deleted) and their children merged in turn, and at the tail the
// haplotype lists are joined, the merged node's first. Down two chains of
// single-edge nodes it jumps to their end, leaving the merged chain's inner
// nodes cut off for the look-ahead to clear. The pair lists are kept
// across merges.
class DagSubtreeMerge
{
public:
    // lookAhead runs from the level of the two nodes to the tail.
    void run(const DagLookAhead& lookAhead, int survivor, int merged);

private:
    struct Pair
    {
        int node1;
        int node2;
        float inWeight;  // of node 1 after the merge above
        // The nodes' in-weights before it, which their cells leave out.
        float inWeight1;
        float inWeight2;
        // A haplotype of each node, while known (-1 otherwise): where it
        // passes the levels below tells which rows to ask for ahead.
        int hap1;
        int hap2;
    };
    struct Merged
    {
        int depth;
        int node;
        int child;  // the node's only edge
    };
    // With the pair of the level at depth the only one and both its nodes
    // passing on the same allele, merges the stretch down to where one of
    // their chains ends or their alleles part, and returns that depth (the
    // pair's nodes now those there); returns depth when it cannot jump.
    int jumpAlongChains(const DagLookAhead& lookAhead, int depth);

    std::vector<Pair> m_pairs;  // the node pairs of the level being merged
    std::vector<Pair> m_next;   // those of the level below
    // The surviving nodes that pass, in merge order, whose chain ends are
    // taken from their children's from the bottom up.
    std::vector<Merged> m_merged;
};
