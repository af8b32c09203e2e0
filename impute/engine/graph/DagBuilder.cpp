#include "impute/engine/graph/DagBuilder.h"

#include "impute/engine/graph/DagAlleleBlock.h"
#include "impute/engine/graph/DagBuildLevel.h"
#include "impute/engine/graph/DagBuildThreads.h"
#include "impute/engine/graph/DagChains.h"
#include "impute/engine/graph/DagPairScorer.h"
#include "impute/io/model/HapPairs.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <queue>
#include <utility>
#include <vector>

std::atomic<int> DagBuilder::s_initialPause{0};
std::atomic<int> DagBuilder::s_rescorePause{0};

DagBuilder::DagBuilder(float scale, int nThreads, double minVisitsPerTask,
                       bool splitOnlyWhenItPays)
    : m_scale(scale), m_minVisitsPerTask(minVisitsPerTask),
      m_splitOnlyWhenItPays(splitOnlyWhenItPays)
{
    if (nThreads > 1)
        m_threads.reset(new DagBuildThreads(nThreads));
}

DagBuilder::~DagBuilder() = default;

DagBuilder::DagBuilder(const HapPairs& pairs, const QVector<float>& hapWeights, int lookAhead,
                       float scale, int nThreads, double minVisitsPerTask,
                       bool splitOnlyWhenItPays, bool jumpChains)
    : DagBuilder(scale, nThreads, minVisitsPerTask, splitOnlyWhenItPays)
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

    const MarkerList markers = copy.markers();
    DagAlleleBlock alleles(copy);
    DagBuildLevel spare;
    // With a pool to share the merges, finished levels are converted on a
    // thread beside them.
    DagLevelFinisher finished(nThreads > 1);
    DagAlleleBits bits(hapWeights.size());
    bits.addMarker(0, alleles.row(0));
    DagBuildLevel* tail = new DagBuildLevel(alleles.row(0), markers.marker(0).nAlleles(), hapWeights);
    // The look-ahead of the level being merged: every level after the
    // current one, moved along as levels are finished and added.
    auto extendTail = [&]() {
        const int m = tail->markerIndex + 1;
        const quint16* row = alleles.row(m);
        bits.addMarker(m, row);
        DagBuildLevel* level = new DagBuildLevel(row, markers.marker(m).nAlleles(), tail, &spare);
        tail->next = level;
        tail = level;
        m_lookAhead.append(*level);
        if (m_lookAhead.depth() <= DagLookAhead::rowDepth + 1)
            m_lookAhead.makeFrontRows();
    };
    // Chain ends of the levels above the tail, which the new levels extend:
    // a chain that reached the tail ends there until these are made again,
    // and one made longer only this many levels up takes a jump per this
    // many levels.
    constexpr int chainRefreshLevels = 64;
    auto refreshChains = [&](int added) {
        if (!jumpChains)
            return;
        const int oldTailDepth = m_lookAhead.depth() - 1 - added;
        DagChainEnds::extend(m_lookAhead, oldTailDepth - chainRefreshLevels, oldTailDepth);
    };
    m_lookAhead.setSpare(&spare);
    if (jumpChains)
        m_lookAhead.setAlleleBits(&bits);
    for (int added = 0; added < n && tail->markerIndex < last; ++added)
        extendTail();
    if (jumpChains)
        DagChainEnds::refresh(m_lookAhead, 1, m_lookAhead.depth() - 1);
    startScorers(m_lookAhead);

    DagBuildLevel* current = tail;
    while (current->prev)
        current = current->prev;
    while (current->next) {
        DagBuildLevel* L = current->next;
        m_horizonWeight = 0.0f;
        mergeNodes(*L);
        L->prev = nullptr;
        finished.finish(current);
        finished.recycle(&spare);
        current = L;
        m_lookAhead.dropFirst();
        bits.dropBefore(current->markerIndex);
        if (tail->markerIndex < last) {
            const float ratio = m_horizonWeight / hundredth;
            const int depth = tail->markerIndex - current->markerIndex;
            const int target = lookAheadTarget(ratio, depth, n);
            if (target > depth) {
                const int before = m_lookAhead.depth();
                for (int k = depth; k < target && tail->markerIndex < last; ++k)
                    extendTail();
                refreshChains(m_lookAhead.depth() - before);
                n = target;
            }
        }
    }
    finished.finish(current);
    m_scorers.clear();
    m_results.clear();
    m_firstSteps = DagPairScorer::FirstSteps();
    m_threads.reset();
    m_lookAhead = DagLookAhead();
    m_levels = finished.toDagLevels();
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
    for (int e = P->firstInEdge(x); e != -1; e = P->nextInEdge(e))
        if (P->nOutEdges(P->edgeParent(e)) >= 2)
            return true;
    return false;
}

namespace {

// The number of out-edges of every parent node of X, into count: the
// candidate search asks it of every parent node of two levels, most of them
// merged away, so a level of two alleles kept as rows is read directly.
void countOutEdges(const DagBuildLevel& X, std::vector<quint8>* count)
{
    const int n = X.nParentNodes();
    count->resize(size_t(n));
    quint8* out = count->data();
    const DagBuildLevel::Slot* rows = X.rawRows();
    if (rows && X.nAlleles == 2) {
        for (int p = 0; p < n; ++p)
            out[p] = quint8(int(rows[2 * p].edge != -1) + int(rows[2 * p + 1].edge != -1));
        return;
    }
    for (int p = 0; p < n; ++p) {
        int edges = 0;
        for (int s = 0; s < X.nAlleles; ++s)
            edges += X.childEdge(s, p) != -1;
        out[p] = quint8(std::min(edges, 2));
    }
}

// Whether each parent node of L has an in-edge from a node of two or more
// out-edges, as isBranched tells, from one pass over the rows above: each
// node's in-edge list leads to rows all over the level above.
// outEdges is scratch, the level's own counts no longer needed.
void branchedParents(const DagBuildLevel& L, std::vector<quint8>* outEdges,
                     std::vector<char>* branched)
{
    branched->assign(size_t(L.nParentNodes()), 0);
    const DagBuildLevel* P = L.prev;
    if (!P)
        return;
    countOutEdges(*P, outEdges);
    for (int p = 0; p < P->nParentNodes(); ++p) {
        if ((*outEdges)[size_t(p)] < 2)
            continue;
        for (int s = 0; s < P->nAlleles; ++s) {
            const int e = P->childEdge(s, p);
            if (e != -1)
                (*branched)[size_t(P->liveEdgeChild(e))] = 1;
        }
    }
}

}  // namespace

QVector<int> DagBuilder::candidateNodes(const DagBuildLevel& L, int* nBranched) const
{
    // Parent numbers of live edges, ascending, each once: a live edge sits
    // in its parent's row.
    QVector<int> nodes(L.nParentNodes());
    int* out = nodes.data();
    int n = 0;
    std::vector<quint8> outEdges;
    countOutEdges(L, &outEdges);
    // Most are merged away, in no pattern: stored without a branch.
    const quint8* nOut = outEdges.data();
    for (int p = 0; p < L.nParentNodes(); ++p) {
        out[n] = p;
        n += nOut[p] > 0;
    }
    nodes.resize(n);

    std::vector<char> branchedNodes;
    branchedParents(L, &outEdges, &branchedNodes);
    const char* branched = branchedNodes.data();
    int count = 0;
    int i = 0;
    int last = n - 1;
    int* v = nodes.data();
    while (n > 0) {
        if (branched[v[i]]) {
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
            std::swap(v[i], v[last]);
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
    const DagLookAhead lookAhead(L);
    DagPairScorer scorer(lookAhead, m_scale);
    std::vector<float> horizon;
    const bool isCandidate =
        scorer.scorePair(a, b, wa, wb, 1.0 / double(wa) + 1.0 / double(wb), candidate, &horizon);
    addHorizon(horizon);
    return isCandidate;
}

float DagBuilder::similarity(DagBuildLevel& L, int a, int b, float wa, float wb, float threshold)
{
    const DagLookAhead lookAhead(L);
    DagPairScorer scorer(lookAhead, m_scale);
    std::vector<float> horizon;
    const float d = scorer.similarity(a, b, wa, wb, threshold, &horizon);
    addHorizon(horizon);
    return d;
}

void DagBuilder::addHorizon(const std::vector<float>& contributions)
{
    // One addition per tail visit, in visit order: the float total does not
    // depend on how the judgements were spread over threads.
    for (float w : contributions)
        m_horizonWeight += w;
}

void DagBuilder::startScorers(const DagLookAhead& lookAhead)
{
    m_mergeLookAhead = &lookAhead;
    const int nThreads = m_threads ? m_threads->size() : 1;
    m_scorers.clear();
    for (int t = 0; t < nThreads; ++t) {
        m_scorers.emplace_back(new DagPairScorer(lookAhead, m_scale));
        m_scorers.back()->setFirstSteps(&m_firstSteps);
    }
}

int DagBuilder::taskCount(qint64 nJudgements, const WorkEstimate& estimate) const
{
    if (!m_threads || nJudgements < 2)
        return 1;
    // How many visits a judgement takes varies a lot: most first judgements
    // of a level stop within a few, while re-judged pairs are alike and may
    // run down the whole look-ahead. The averages so far are the estimate.
    const double visitsPerJudgement =
        double(estimate.visits + 1) / double(estimate.judgements + 1);
    const double tasks = double(nJudgements) * visitsPerJudgement / m_minVisitsPerTask;
    // Several tasks per thread even out pairs that judge slowly.
    return int(std::max(1.0, std::min({tasks, 8.0 * m_threads->size(), double(nJudgements)})));
}

int DagBuilder::runJudgements(qint64 nJudgements, WorkEstimate* estimate,
                              const std::function<void(int, int, int)>& task)
{
    int nTasks = taskCount(nJudgements, *estimate);
    const bool splittable = nTasks > 1 && m_splitOnlyWhenItPays;
    if (splittable && !estimate->payoff.shouldSplit())
        nTasks = 1;
    const qint64 visitsBefore = scorerVisits();
    if (int(m_results.size()) < nTasks)
        m_results.resize(size_t(nTasks));
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = splittable ? Clock::now() : Clock::time_point();
    if (m_threads)
        m_threads->run(nTasks, [&](int t, int thread) { task(t, thread, nTasks); });
    else
        task(0, 0, 1);
    const qint64 visits = scorerVisits() - visitsBefore;
    if (splittable) {
        const std::chrono::duration<double> seconds = Clock::now() - start;
        estimate->payoff.record(nTasks > 1, double(visits), seconds.count());
    }
    estimate->judgements += nJudgements;
    estimate->visits += visits;
    return nTasks;
}

qint64 DagBuilder::scorerVisits() const
{
    qint64 total = 0;
    for (const auto& scorer : m_scorers)
        total += scorer->visits();
    return total;
}

void DagBuilder::scoreInitialPairs(const QVector<int>& nodes, int nBranched,
                                   const QVector<float>& weight, const QVector<double>& inverse,
                                   std::vector<DagMergeCandidate>* candidates)
{
    // Pair (i, j), i < nBranched, j > i, numbered row by row; rowStart[i]
    // is the number of the pair (i, i + 1).
    const int k = nodes.size();
    std::vector<qint64> rowStart(size_t(nBranched) + 1, 0);
    for (int i = 0; i < nBranched; ++i)
        rowStart[size_t(i) + 1] = rowStart[size_t(i)] + (k - 1 - i);
    const qint64 nPairs = rowStart.back();
    auto task = [&](int t, int thread, int nTasks) {
        TaskResult& result = m_results[size_t(t)];
        result.candidates.clear();
        result.horizon.clear();
        DagPairScorer& scorer = *m_scorers[size_t(thread)];
        const qint64 first = nPairs * t / nTasks;
        const qint64 end = nPairs * (t + 1) / nTasks;
        int i = int(std::upper_bound(rowStart.begin(), rowStart.end(), first) - rowStart.begin()) - 1;
        int j = i + 1 + int(first - rowStart[size_t(i)]);
        for (qint64 p = first; p < end;) {
            if (j >= k) {
                ++i;
                j = i + 1;
            }
            const int a = nodes.at(i);
            const int rowEnd = int(std::min(qint64(k), j + (end - p)));
            // The thresholds of the row's pairs first: most judgements are
            // short, and the roots need not wait for them.
            const double inverseA = inverse[a];
            result.thresholds.resize(size_t(rowEnd - j));
            for (int q = j; q < rowEnd; ++q)
                result.thresholds[size_t(q - j)] = scorer.threshold(inverseA + inverse[nodes.at(q)]);
            for (int q = j; q < rowEnd; ++q) {
                const int b = nodes.at(q);
                DagMergeCandidate candidate;
                if (scorer.scorePairAt(a, b, weight[a], weight[b], result.thresholds[size_t(q - j)],
                                       &candidate, &result.horizon))
                    result.candidates.push_back(candidate);
            }
            p += rowEnd - j;
            j = rowEnd;
        }
    };
    const int nTasks = runJudgements(nPairs, &m_initialWork, task);
    for (int t = 0; t < nTasks; ++t) {
        const TaskResult& result = m_results[size_t(t)];
        candidates->insert(candidates->end(), result.candidates.begin(), result.candidates.end());
        addHorizon(result.horizon);
    }
}

void DagBuilder::rescore(const std::vector<int>& entries, const QVector<float>& weight,
                         const QVector<double>& inverse,
                         std::vector<DagMergeCandidate>* candidates, std::vector<char>* keep)
{
    const int n = int(entries.size());
    keep->resize(entries.size());
    // Each task writes the new judgements of its entries into its own
    // result; they are copied back in list order below.
    auto task = [&](int t, int thread, int nTasks) {
        TaskResult& result = m_results[size_t(t)];
        result.candidates.clear();
        result.isCandidate.clear();
        result.horizon.clear();
        DagPairScorer& scorer = *m_scorers[size_t(thread)];
        const int first = int(qint64(n) * t / nTasks);
        const int end = int(qint64(n) * (t + 1) / nTasks);
        for (int k = first; k < end; ++k) {
            const DagMergeCandidate& c = (*candidates)[size_t(entries[size_t(k)])];
            DagMergeCandidate judged = c;
            result.isCandidate.push_back(
                scorer.scorePair(c.node1, c.node2, weight[c.node1], weight[c.node2],
                                 inverse[c.node1] + inverse[c.node2], &judged, &result.horizon));
            result.candidates.push_back(judged);
        }
    };
    const int nTasks = runJudgements(n, &m_rescoreWork, task);
    int k = 0;
    for (int t = 0; t < nTasks; ++t) {
        const TaskResult& result = m_results[size_t(t)];
        for (size_t q = 0; q < result.candidates.size(); ++q, ++k) {
            const size_t r = size_t(entries[size_t(k)]);
            (*keep)[size_t(k)] = result.isCandidate[q];
            if (result.isCandidate[q])
                (*candidates)[r] = result.candidates[q];
        }
        addHorizon(result.horizon);
    }
}

void DagBuilder::mergeLevel(DagBuildLevel& L)
{
    const DagLookAhead lookAhead(L);
    startScorers(lookAhead);
    mergeNodes(L);
    m_scorers.clear();
    m_mergeLookAhead = nullptr;
}

void DagBuilder::mergeNodes(DagBuildLevel& L)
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

    if (nBranched > 0 && nodes.size() > 1)
        m_firstSteps.make(*m_mergeLookAhead, nodes);

    // The candidate list in creation order; removed entries are marked.
    std::vector<DagMergeCandidate> candidates;
    scoreInitialPairs(nodes, nBranched, weight, inverse, &candidates);
    if (candidates.empty())
        return;
    std::vector<char> removed(candidates.size(), 0);
    std::vector<char> keep;
    std::vector<int> toRescore;

    // Entries of each node, in list order (contiguous, offsets by node).
    // (Plain vectors: the writes of a shared array check for sharing.)
    std::vector<int> entryOffsets(size_t(L.nParentNodes()) + 1, 0);
    for (const DagMergeCandidate& c : candidates) {
        ++entryOffsets[size_t(c.node1) + 1];
        ++entryOffsets[size_t(c.node2) + 1];
    }
    for (size_t k = 1; k < entryOffsets.size(); ++k)
        entryOffsets[k] += entryOffsets[k - 1];
    std::vector<int> entries(size_t(entryOffsets.back()));
    {
        std::vector<int> fill(entryOffsets.cbegin(), entryOffsets.cend() - 1);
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
        m_subtreeMerge.run(*m_mergeLookAhead, s, m);
        weight[s] = L.parentWeight(s);
        inverse[s] = 1.0 / double(weight[s]);
        m_firstSteps.remake(*m_mergeLookAhead, s);

        // Drop the merged node's pairs, re-judge the survivor's in list order.
        for (int k = entryOffsets[m]; k < entryOffsets[m + 1]; ++k)
            removed[entries[k]] = 1;
        toRescore.clear();
        for (int k = entryOffsets[s]; k < entryOffsets[s + 1]; ++k)
            if (!removed[entries[k]])
                toRescore.push_back(entries[k]);
        rescore(toRescore, weight, inverse, &candidates, &keep);
        for (size_t k = 0; k < toRescore.size(); ++k) {
            const int r = toRescore[k];
            if (!keep[k]) {
                removed[size_t(r)] = 1;
                continue;
            }
            if (candidates[size_t(r)].score >= 0.0f)
                mergeable.push({candidates[size_t(r)].score, r});
        }
    }
}
