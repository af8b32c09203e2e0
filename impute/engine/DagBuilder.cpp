/*
 * Builds a graph level by level from weighted haplotypes, joining nodes whose weight spreads over
 * the following markers in nearly the same proportions. The constructor holds a linked chain of
 * build levels from the current one to a look-ahead end. For the level after the current one,
 * mergeLevel scores pairs of nodes through similarity and joins the closest until none is close
 * enough. The walks over two subtrees keep their position in cursor fields of the levels
 * themselves, so two walks must not overlap.
 */
#include "impute/engine/DagBuilder.h"

#include "impute/engine/DagBuildLevel.h"
#include "impute/io/HapPairs.h"

#include <cmath>
#include <utility>
#include <vector>

namespace {

// The strict comparison keeps the earlier of two equal pairs, so candidate order decides ties.
bool beatsBest(const DagMergeCandidate& candidate, const DagMergeCandidate& best)
{
    return candidate.score >= 0.0f && std::fabs(candidate.score) < std::fabs(best.score);
}

}  // namespace

DagBuilder::DagBuilder(float scale) : m_scale(scale) {}

DagBuilder::DagBuilder(const HapPairs& pairs, const QVector<float>& hapWeights, int lookAhead,
                       float scale)
    : m_scale(scale)
{
    float weightSum = 0.0f;
    for (float w : hapWeights)
        weightSum += w;
    // Dividing by this turns a horizon weight into a percentage: 6 out of a total of 200 gives 3.
    const float hundredth = float(double(weightSum) * 0.01);

    const HapPairs copy(pairs);
    const int last = copy.lastMarker();
    if (last < 0 || hapWeights.isEmpty())
        return;  // an empty window has no levels
    // A look-ahead of at least one level keeps the build moving.
    int n = std::max(lookAhead, 1);

    DagBuildLevel* tail = new DagBuildLevel(copy, hapWeights);
    auto extendTail = [&]() {
        DagBuildLevel* level = new DagBuildLevel(copy, tail);
        tail->next = level;
        tail = level;
    };
    for (int added = 0; added < n && tail->markerIndex < last; ++added)
        extendTail();

    DagBuildLevel* current = tail;
    while (current->prev)
        current = current->prev;
    while (current->next) {
        DagBuildLevel* L = current->next;
        m_horizonWeight = 0.0f;
        mergeLevel(*L);
        // mergeLevel changes current's edges through this link, so the link is cut, and current
        // stored and deleted, only after the merging.
        L->prev = nullptr;
        m_levels.append(current->toDagLevel());
        delete current;
        current = L;
        if (tail->markerIndex < last) {
            const float ratio = m_horizonWeight / hundredth;
            const int depth = tail->markerIndex - current->markerIndex;
            const int target = lookAheadTarget(ratio, depth, n);
            if (target > depth) {
                for (int k = depth; k < target && tail->markerIndex < last; ++k)
                    extendTail();
                n = target;
            }
        }
    }
    m_levels.append(current->toDagLevel());
    delete current;
}

// Chooses how many levels should lie ahead of the current one. A ratio of one percent or less
// settles for 10. Above that, n = 10 with a depth of 5 gives 11, as 5 is below 8.5; a depth of 10
// with ratio 5 gives 12.5, rounded up to 13.
int DagBuilder::lookAheadTarget(float ratio, int depth, int n)
{
    if (ratio <= 1.0f)
        return 10;
    if (0.85 * n > depth)
        return int(std::round(0.95 * n + 0.5)) + 1;
    if (ratio > 2.0f && depth > 0.95 * n)
        return int(ceilf(float(n) * (ratio / 20.0f + 1.0f)));
    return n;
}

// Follows the edges entering node x, a list ended by -1, until one leaves a parent that has
// another out-edge.
bool DagBuilder::isBranched(const DagBuildLevel& L, int x)
{
    const DagBuildLevel* P = L.prev;
    if (!P)
        return false;
    for (int e = P->firstInEdge.at(x); e != -1; e = P->nextInEdge.at(e))
        if (P->nOutEdges(P->edgeParent.at(e)) >= 2)
            return true;
    return false;
}

// Moves the branched nodes to the front, so that mergeLevel can pass over pairs of two unbranched
// ones. If 1 and 3 are the branched nodes among 0 to 3, the result is 3, 1, 2, 0 with a count of
// 2.
QVector<int> DagBuilder::candidateNodes(const DagBuildLevel& L, int* nBranched) const
{
    // Parent numbers of live edges, ascending, each once.
    QVector<char> present(L.nParentNodes(), 0);
    for (int p : L.edgeParent)
        if (p != -1)
            present[p] = 1;
    QVector<int> nodes;
    for (int p = 0; p < present.size(); ++p)
        if (present.at(p))
            nodes.append(p);

    int count = 0;
    int i = 0;
    int last = nodes.size() - 1;
    while (!nodes.isEmpty()) {
        if (isBranched(L, nodes.at(i))) {
            if (i >= last) {
                count = i + 1;
                break;
            }
            ++i;
        } else {
            if (i >= last) {
                count = i;
                break;
            }
            std::swap(nodes[i], nodes[last]);
            --last;
        }
    }
    *nBranched = count;
    return nodes;
}

// The sign of the score says whether the pair may merge. With weights 50 and 50 and m_scale 1 the
// threshold is 0.2: a difference of 0.15 scores 0.15, 0.25 is kept as -0.25 for a later
// re-judging, and 0.3 exceeds 0.28, which drops the pair for good.
bool DagBuilder::scorePair(DagBuildLevel& L, int a, int b, DagMergeCandidate* candidate)
{
    const float wa = L.parentWeight(a);
    const float wb = L.parentWeight(b);
    const float threshold = float(std::sqrt(1.0 / double(wa) + 1.0 / double(wb)) * double(m_scale));
    const float d = similarity(L, a, b, wa, wb, threshold);
    if (double(d) > 1.4 * double(threshold))
        return false;
    candidate->node1 = a;
    candidate->node2 = b;
    candidate->score = d < threshold ? d : -d;
    return true;
}

float DagBuilder::similarity(DagBuildLevel& L, int a, int b, float wa, float wb, float threshold)
{
    float max = 0.0f;
    float stopDiff = 0.0f;
    bool stopped = false;
    // One visit of a node pair; true when the traversal goes below it.
    auto visit = [&](float nx, float ny, int x, int y) {
        const float px = nx / wa;
        const float py = ny / wb;
        const float diff = std::fabs(px - py);
        if (diff >= threshold) {
            stopped = true;
            stopDiff = diff;
            return false;
        }
        // A difference is at most the larger share, and shares do not grow further down, so
        // nothing below could raise max.
        if (max >= px && max >= py)
            return false;
        max = std::max(diff, max);
        // With one side absent, the difference is already the other side's whole share. Following
        // only pairs present on both sides also keeps -1 out of the cursors.
        return (x == -1) == (y == -1);
    };

    if (!visit(wa, wb, a, b))
        return stopped ? stopDiff : max;
    L.cursorSymbol = 0;
    L.cursorNode1 = a;
    L.cursorNode2 = b;
    DagBuildLevel* X = &L;
    while (true) {
        if (X->cursorSymbol >= X->nAlleles) {
            if (X == &L)
                break;
            X = X->prev;
            continue;
        }
        const QVector<int>& edges = X->childEdge.at(X->cursorSymbol++);
        const int ex = edges.at(X->cursorNode1);
        const int ey = edges.at(X->cursorNode2);
        const int cx = ex == -1 ? -1 : X->edgeChild.at(ex);
        const int cy = ey == -1 ? -1 : X->edgeChild.at(ey);
        const float nx = ex == -1 ? 0.0f : X->edgeWeight.at(ex);
        const float ny = ey == -1 ? 0.0f : X->edgeWeight.at(ey);
        if (!visit(nx, ny, cx, cy)) {
            if (stopped)
                return stopDiff;
            continue;
        }
        DagBuildLevel* Y = X->next;
        if (!Y) {
            // The built levels end while the pair still looks alike; the constructor weighs this
            // sum when it extends the chain.
            m_horizonWeight += nx + ny;
            continue;
        }
        Y->cursorSymbol = 0;
        Y->cursorNode1 = cx;
        Y->cursorNode2 = cy;
        X = Y;
    }
    return max;
}

void DagBuilder::mergeSubtrees(DagBuildLevel& L, int survivor, int merged)
{
    L.cursorSymbol = 0;
    L.cursorNode1 = survivor;
    L.cursorNode2 = merged;
    DagBuildLevel* X = &L;
    while (X)
        X = X->mergeStep(&L);
}

void DagBuilder::mergeLevel(DagBuildLevel& L)
{
    int nBranched = 0;
    const QVector<int> nodes = candidateNodes(L, &nBranched);
    std::vector<DagMergeCandidate> candidates;
    DagMergeCandidate best;
    for (int i = 0; i < nBranched; ++i) {
        for (int j = i + 1; j < nodes.size(); ++j) {
            DagMergeCandidate candidate;
            if (!scorePair(L, nodes.at(i), nodes.at(j), &candidate))
                continue;
            candidates.push_back(candidate);
            if (beatsBest(candidate, best))
                best = candidate;
        }
    }

    while (best.score >= 0.0f) {
        const bool firstSurvives = isBranched(L, best.node1);
        const int s = firstSurvives ? best.node1 : best.node2;
        const int m = firstSurvives ? best.node2 : best.node1;
        L.prev->mergeChildNodes(s, m);
        mergeSubtrees(L, s, m);

        // Drop pairs with the merged node, re-judge those with the survivor.
        best = DagMergeCandidate();
        size_t kept = 0;
        for (size_t r = 0; r < candidates.size(); ++r) {
            DagMergeCandidate candidate = candidates[r];
            if (candidate.node1 == m || candidate.node2 == m)
                continue;
            // The merge changed the survivor's weights, so its pairs may gain or lose the right to
            // merge; other pairs keep their scores.
            if ((candidate.node1 == s || candidate.node2 == s)
                && !scorePair(L, candidate.node1, candidate.node2, &candidate))
                continue;
            candidates[kept++] = candidate;
            if (beatsBest(candidate, best))
                best = candidate;
        }
        candidates.resize(kept);
    }
}
