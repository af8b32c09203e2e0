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
    // Where a level's visit goes on: the two nodes' child-edge entries of
    // the next symbol, and the number of symbols left.
    struct Cursor
    {
        const DagBuildLevel::Slot* nextX;
        const DagBuildLevel::Slot* nextY;
        int symbolsLeft;
    };

    const DagLookAhead& m_lookAhead;
    float m_scale;
    std::vector<Cursor> m_stack;
    qint64 m_visits = 0;
};
