#pragma once

#include "impute/engine/graph/DagLevel.h"
#include "impute/engine/graph/DagMergeCandidate.h"

#include <QList>
#include <QVector>

class DagBuildLevel;
class HapPairs;

// Builds the levels of a haplotype graph from weighted haplotypes, marker
// by marker: each level starts as a prefix tree and its child nodes are
// merged when their continuations over a look-ahead of further levels are
// alike. The look-ahead depth adapts to how much weight reaches its end.
class DagBuilder
{
public:
    // Builds one level per marker of the pairs; weights are per haplotype
    // (2i and 2i+1 for pair i) and positive.
    DagBuilder(const HapPairs& pairs, const QVector<float>& hapWeights, int lookAhead, float scale);
    // A builder that builds nothing, for running the merge step by hand.
    explicit DagBuilder(float scale);

    QList<DagLevel> levels() const { return m_levels; }
    float scale() const { return m_scale; }
    float horizonWeight() const { return m_horizonWeight; }

    // Merges the parent nodes of L (the child nodes of its predecessor).
    void mergeLevel(DagBuildLevel& L);
    // L's parent nodes, branched ones first; nBranched receives their count.
    QVector<int> candidateNodes(const DagBuildLevel& L, int* nBranched) const;
    // Whether (a, b) is a merge candidate; if so, fills the candidate.
    bool scorePair(DagBuildLevel& L, int a, int b, DagMergeCandidate* candidate);
    // Largest difference of conditional path probabilities of a and b over
    // the look-ahead, stopping as soon as it reaches threshold.
    float similarity(DagBuildLevel& L, int a, int b, float wa, float wb, float threshold);
    // Whether some in-edge of parent node x of L leaves a node with two or
    // more out-edges.
    static bool isBranched(const DagBuildLevel& L, int x);

    // The next look-ahead depth after a merge, from the horizon weight
    // ratio, the current depth and the current look-ahead count.
    static int lookAheadTarget(float ratio, int depth, int n);

private:
    bool scorePair(DagBuildLevel& L, int a, int b, float wa, float wb, double inverseSum,
                   DagMergeCandidate* candidate);
    void mergeSubtrees(DagBuildLevel& L, int survivor, int merged);

    QList<DagLevel> m_levels;
    float m_scale = 0.0f;
    float m_horizonWeight = 0.0f;
};
