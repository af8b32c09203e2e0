#pragma once

#include "impute/engine/graph/DagLookAhead.h"
#include "impute/engine/graph/DagMergeCandidate.h"

#include <QtGlobal>

#include <cstddef>
#include <vector>

// Judges pairs of parent nodes of one level over its look-ahead. Each
// scorer keeps its own traversal cursor, so scorers on several threads can
// judge pairs of the same level at once. The weight that a judgement
// carries past the tail is not summed here but appended, one entry per
// tail visit in visit order, so that the caller can add the entries to its
// total in pair order and get the same float sum for any split of the pairs.
// Own cache lines: scorers on different threads update their counts and
// cursors side by side.
class alignas(64) DagPairScorer
{
public:
    DagPairScorer(const DagLookAhead& lookAhead, float scale);

    // Whether (a, b) is a candidate, from the nodes' weights and the sum of
    // their inverses; if so, fills the candidate.
    bool scorePair(int a, int b, float wa, float wb, double inverseSum,
                   DagMergeCandidate* candidate, std::vector<float>* horizon);
    // Largest difference of conditional path probabilities of a and b,
    // stopping as soon as it reaches threshold.
    float similarity(int a, int b, float wa, float wb, float threshold,
                     std::vector<float>* horizon);
    // Visits made so far, a measure of the work of the judgements.
    qint64 visits() const { return m_visits; }

private:
    using Slot = DagBuildLevel::Slot;
    // One node of a pair at a level: a node of the level (node >= 0), or a
    // place inside a chain of single-edge nodes (node -1) that ends at
    // endDepth in endNode; such a place has one edge, rep's allele, of the
    // chain's weight, and is read from the allele bits, not from the rows.
    // The weight is the one the side came in with, its node's in-weight.
    struct Side
    {
        int node;
        int endDepth;
        int endNode;
        int rep;
        float weight;
    };
    // Where a level's visit goes on: the two nodes' child-edge entries of
    // the next symbol, the number of symbols left, the two nodes, and the
    // level the visit came from; rows made up for places in chains.
    struct Cursor
    {
        const Slot* nextX;
        const Slot* nextY;
        int symbolsLeft;
        int parent;
        Side x;
        Side y;
        Slot rowX[2];
        Slot rowY[2];
    };

    // What a judgement reads of the look-ahead: its levels by depth, the
    // depth of the tail and the allele bits.
    struct Levels
    {
        const DagLookAhead::Level* level;
        int lastDepth;
        const DagAlleleBits* bits;
    };

    // The node below side s (at depth) on the edge (e, w), at depth + 1.
    static Side below(const Levels& levels, const Side& s, int depth, int e, float w);
    // The row of side s at depth, made up in row when s is in a chain.
    static const Slot* rowOf(const Levels& levels, const Side& s, int depth, Slot* row);

    const DagLookAhead& m_lookAhead;
    float m_scale;
    std::vector<Cursor> m_stack;
    qint64 m_visits = 0;
};
