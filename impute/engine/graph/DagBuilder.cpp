#include "impute/engine/graph/DagBuilder.h"

#include "impute/engine/graph/DagBuildLevel.h"
#include "impute/io/HapPairs.h"

#include <cmath>
#include <functional>
#include <queue>
#include <utility>
#include <vector>

DagBuilder::DagBuilder(float scale) : m_scale(scale) {}

DagBuilder::DagBuilder(const HapPairs& pairs, const QVector<float>& hapWeights, int lookAhead,
                       float scale)
    : m_scale(scale)
{
    float weightSum = 0.0f;
    for (float w : hapWeights)
        weightSum += w;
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

bool DagBuilder::scorePair(DagBuildLevel& L, int a, int b, DagMergeCandidate* candidate)
{
    const float wa = L.parentWeight(a);
    const float wb = L.parentWeight(b);
    return scorePair(L, a, b, wa, wb, 1.0 / double(wa) + 1.0 / double(wb), candidate);
}

bool DagBuilder::scorePair(DagBuildLevel& L, int a, int b, float wa, float wb, double inverseSum,
                           DagMergeCandidate* candidate)
{
    const float threshold = float(std::sqrt(inverseSum) * double(m_scale));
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
    // The visit of (L, a, b) itself: both probabilities are 1, so it only
    // stops when the threshold is not positive.
    float max = 0.0f;
    if (0.0f >= threshold)
        return 0.0f;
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
        const int* edges = X->childEdgeRow(X->cursorSymbol++);
        const int ex = edges[X->cursorNode1];
        const int ey = edges[X->cursorNode2];
        if (ex == -1 && ey == -1)
            continue;  // both probabilities 0: pruned
        const float* weight = X->edgeWeightData();
        const float nx = ex == -1 ? 0.0f : weight[ex];
        const float ny = ey == -1 ? 0.0f : weight[ey];
        const float px = nx / wa;
        const float py = ny / wb;
        const float diff = std::fabs(px - py);
        if (diff >= threshold)
            return diff;
        if (max >= px && max >= py)
            continue;
        max = std::max(diff, max);
        if (ex == -1 || ey == -1)
            continue;  // only one path goes on
        DagBuildLevel* Y = X->next;
        if (!Y) {
            m_horizonWeight += nx + ny;
            continue;
        }
        const int* child = X->edgeChildData();
        Y->cursorSymbol = 0;
        Y->cursorNode1 = child[ex];
        Y->cursorNode2 = child[ey];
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
    // Node weights and their inverses, kept up to date for survivors.
    QVector<float> weight(L.nParentNodes(), 0.0f);
    QVector<double> inverse(L.nParentNodes(), 0.0);
    for (int node : nodes) {
        weight[node] = L.parentWeight(node);
        inverse[node] = 1.0 / double(weight[node]);
    }

    // The candidate list in creation order; removed entries are marked.
    std::vector<DagMergeCandidate> candidates;
    std::vector<char> removed;
    for (int i = 0; i < nBranched; ++i) {
        const int a = nodes.at(i);
        for (int j = i + 1; j < nodes.size(); ++j) {
            const int b = nodes.at(j);
            DagMergeCandidate candidate;
            if (scorePair(L, a, b, weight[a], weight[b], inverse[a] + inverse[b], &candidate))
                candidates.push_back(candidate);
        }
    }
    if (candidates.empty())
        return;
    removed.assign(candidates.size(), 0);

    // Entries of each node, in list order (contiguous, offsets by node).
    QVector<int> entryOffsets(L.nParentNodes() + 1, 0);
    for (const DagMergeCandidate& c : candidates) {
        ++entryOffsets[c.node1 + 1];
        ++entryOffsets[c.node2 + 1];
    }
    for (int k = 1; k < entryOffsets.size(); ++k)
        entryOffsets[k] += entryOffsets[k - 1];
    QVector<int> entries(entryOffsets.last());
    {
        QVector<int> fill(entryOffsets.cbegin(), entryOffsets.cend() - 1);
        for (int r = 0; r < int(candidates.size()); ++r) {
            entries[fill[candidates[r].node1]++] = r;
            entries[fill[candidates[r].node2]++] = r;
        }
    }

    // Mergeable entries by (score, list position): the best is the smallest
    // score, the earliest entry among equal scores. Stale entries are
    // skipped when they come to the top.
    using Ranked = std::pair<float, int>;
    std::priority_queue<Ranked, std::vector<Ranked>, std::greater<Ranked>> mergeable;
    for (int r = 0; r < int(candidates.size()); ++r)
        if (candidates[r].score >= 0.0f)
            mergeable.push({candidates[r].score, r});
    auto bestEntry = [&]() {
        while (!mergeable.empty()) {
            const Ranked top = mergeable.top();
            if (!removed[top.second] && candidates[top.second].score == top.first)
                return top.second;
            mergeable.pop();
        }
        return -1;
    };

    for (int b = bestEntry(); b != -1; b = bestEntry()) {
        const DagMergeCandidate best = candidates[b];
        const bool firstSurvives = isBranched(L, best.node1);
        const int s = firstSurvives ? best.node1 : best.node2;
        const int m = firstSurvives ? best.node2 : best.node1;
        L.prev->mergeChildNodes(s, m);
        mergeSubtrees(L, s, m);
        weight[s] = L.parentWeight(s);
        inverse[s] = 1.0 / double(weight[s]);

        // Drop the merged node's pairs, re-judge the survivor's in list order.
        for (int k = entryOffsets[m]; k < entryOffsets[m + 1]; ++k)
            removed[entries[k]] = 1;
        for (int k = entryOffsets[s]; k < entryOffsets[s + 1]; ++k) {
            const int r = entries[k];
            if (removed[r])
                continue;
            DagMergeCandidate& c = candidates[r];
            if (!scorePair(L, c.node1, c.node2, weight[c.node1], weight[c.node2],
                           inverse[c.node1] + inverse[c.node2], &c)) {
                removed[r] = 1;
                continue;
            }
            if (c.score >= 0.0f)
                mergeable.push({c.score, r});
        }
    }
}
