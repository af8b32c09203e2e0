#pragma once

#include <limits>

// A pair of parent nodes considered for merging. A score of 0 or more is a
// distance below the pair's threshold; a negative score is minus a distance
// between the threshold and 1.4 times it (kept for re-judging).
struct DagMergeCandidate
{
    int node1 = -1;
    int node2 = -1;
    float score = std::numeric_limits<float>::lowest();
};
