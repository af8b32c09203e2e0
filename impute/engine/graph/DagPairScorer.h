#pragma once

#include "impute/engine/graph/DagLookAhead.h"
#include "impute/engine/graph/DagMergeCandidate.h"

#include <QVector>
#include <QtGlobal>

#include <cmath>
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

public:
    // Where the judgements of a level's pairs go first from each of its
    // parent nodes: the side below it by each symbol. It is the same in
    // every pair of the node until a merge rewrites the node's subtree (a
    // subtree holds its own nodes), so it is made once per node, not twice
    // per judgement. Made on one thread, read by all scorers.
    class FirstSteps
    {
    public:
        // Those of the given parent nodes of the look-ahead's first level.
        void make(const DagLookAhead& lookAhead, const QVector<int>& nodes);
        // Those of node n made again, after a merge into it.
        void remake(const DagLookAhead& lookAhead, int n);

    private:
        friend class DagPairScorer;
        const Side& step(int n, int symbol) const
        {
            return m_steps[size_t(m_indexOfNode[size_t(n)]) * size_t(m_nAlleles) + size_t(symbol)];
        }
        void makeSteps(const DagLookAhead& lookAhead, int n, Side* steps) const;

        int m_nAlleles = 0;
        std::vector<int> m_indexOfNode;  // per parent node, -1 for none
        std::vector<Side> m_steps;  // nAlleles per node, in the order given
    };

    DagPairScorer(const DagLookAhead& lookAhead, float scale);
    // Judgements from then on take their first steps from steps (null for
    // none), which must hold both nodes of each pair.
    void setFirstSteps(const FirstSteps* steps) { m_firstSteps = steps; }

    // Whether (a, b) is a candidate, from the nodes' weights and the sum of
    // their inverses; if so, fills the candidate. Inline, as the next two:
    // a level's judgements are many, most of them short.
    bool scorePair(int a, int b, float wa, float wb, double inverseSum,
                   DagMergeCandidate* candidate, std::vector<float>* horizon)
    {
        return scorePairAt(a, b, wa, wb, threshold(inverseSum), candidate, horizon);
    }
    // The threshold of a pair whose nodes' inverse weights sum to inverseSum.
    float threshold(double inverseSum) const
    {
        return float(std::sqrt(inverseSum) * double(m_scale));
    }
    // The same judgement as scorePair, against the pair's threshold.
    bool scorePairAt(int a, int b, float wa, float wb, float threshold,
                     DagMergeCandidate* candidate, std::vector<float>* horizon)
    {
        const float d = similarity(a, b, wa, wb, threshold, horizon);
        if (double(d) > 1.4 * double(threshold))
            return false;
        candidate->node1 = a;
        candidate->node2 = b;
        candidate->score = d < threshold ? d : -d;
        return true;
    }
    // Largest difference of conditional path probabilities of a and b,
    // stopping as soon as it reaches threshold.
    float similarity(int a, int b, float wa, float wb, float threshold,
                     std::vector<float>* horizon);
    // Visits made so far, a measure of the work of the judgements.
    qint64 visits() const { return m_visits; }

private:
    using Slot = DagBuildLevel::Slot;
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
    // The same for a node of the level at depth.
    static Side belowNode(const Levels& levels, int depth, int e, float w);
    // The row of side s at depth, made up in row when s is in a chain.
    static const Slot* rowOf(const Levels& levels, const Side& s, int depth, Slot* row);

    const DagLookAhead& m_lookAhead;
    const FirstSteps* m_firstSteps = nullptr;
    float m_scale;
    std::vector<Cursor> m_stack;
    qint64 m_visits = 0;
};
