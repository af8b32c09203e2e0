#pragma once

#include "impute/engine/graph/DagMergeCandidate.h"

#include <QtGlobal>

#include <cstddef>
#include <vector>

class DagBuildLevel;

// Raw views of the working levels from one level to the tail of its chain:
// what the similarity of two of its parent nodes reads. Built once per
// merge of the level and read by several scorers at once; valid while no
// level of the chain is resized (merges only rewrite entries).
class DagLookAhead
{
public:
    struct Level
    {
        const int* childEdges;  // symbol-major rows of nParents entries
        const int* edgeChild;
        const float* edgeWeight;
        int nParents;
        int nAlleles;
    };

    explicit DagLookAhead(const DagBuildLevel& L);

    int depth() const { return int(m_levels.size()); }
    const Level& level(int k) const { return m_levels[size_t(k)]; }

private:
    std::vector<Level> m_levels;
};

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
        const int* nextX;
        const int* nextY;
        int symbolsLeft;
    };

    const DagLookAhead& m_lookAhead;
    float m_scale;
    std::vector<Cursor> m_stack;
    qint64 m_visits = 0;
};
