#pragma once

#include "impute/engine/graph/DagBuildLevel.h"
#include "impute/engine/graph/DagBuildThreads.h"
#include "impute/engine/graph/DagLevel.h"
#include "impute/engine/graph/DagMergeCandidate.h"
#include "impute/engine/graph/DagPairScorer.h"
#include "impute/engine/graph/DagSubtreeMerge.h"

#include <QList>
#include <QVector>

#include <atomic>
#include <functional>

#include <memory>
#include <vector>

class HapPairs;

// Builds the levels of a haplotype graph from weighted haplotypes, marker
// by marker: each level starts as a prefix tree and its child nodes are
// merged when their continuations over a look-ahead of further levels are
// alike. The look-ahead depth adapts to how much weight reaches its end.
class DagBuilder
{
public:
    // Least expected traversal visits per task when a level's judgements
    // are split over threads: a visit takes about 20 nanoseconds, so a task
    // takes about 10 microseconds, several times a hand-over to a waiting
    // helper.
    static constexpr double defaultMinVisitsPerTask = 500.0;

    // Builds one level per marker of the pairs; weights are per haplotype
    // (2i and 2i+1 for pair i) and positive. The pairs of a level are judged
    // on nThreads threads; the levels are the same for every thread count,
    // every task size and whether batches are split. Batches big enough are
    // split only while that is seen to pay (see DagSplitPayoff), unless
    // splitOnlyWhenItPays is false.
    // With jumpChains false the judgements walk every single-edge chain
    // level by level; the graph is the same.
    DagBuilder(const HapPairs& pairs, const QVector<float>& hapWeights, int lookAhead, float scale,
               int nThreads = 1, double minVisitsPerTask = defaultMinVisitsPerTask,
               bool splitOnlyWhenItPays = true, bool jumpChains = true);
    // A builder that builds nothing, for running the merge step by hand.
    explicit DagBuilder(float scale, int nThreads = 1,
                        double minVisitsPerTask = defaultMinVisitsPerTask,
                        bool splitOnlyWhenItPays = true);
    ~DagBuilder();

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
    // Judgements of one task: the candidates found and the weight carried
    // past the tail, in the task's pair order. Own cache lines: tasks on
    // different threads append to their results side by side.
    struct alignas(64) TaskResult
    {
        std::vector<DagMergeCandidate> candidates;
        std::vector<char> isCandidate;
        std::vector<float> horizon;
        std::vector<float> thresholds;  // scratch
    };

    // Merges L's parent nodes, judging pairs with the scorers started on
    // L's look-ahead.
    void mergeNodes(DagBuildLevel& L);
    void addHorizon(const std::vector<float>& contributions);
    // One scorer per thread over the look-ahead of the level being merged.
    void startScorers(const DagLookAhead& lookAhead);
    // Judgements of one kind made so far in the build, their traversal
    // visits, and whether splitting them pays.
    struct WorkEstimate
    {
        explicit WorkEstimate(std::atomic<int>* lastPause) : payoff(lastPause) {}
        qint64 judgements = 0;
        qint64 visits = 0;
        DagSplitPayoff payoff;
    };
    // Number of tasks to split the judgements into, from the visits that
    // judgements of their kind took so far.
    int taskCount(qint64 nJudgements, const WorkEstimate& estimate) const;
    // Runs task(t, thread, nTasks) for every task of a batch of judgements,
    // on the build's threads when it has them, and counts the work into the
    // estimate; returns the number of tasks (their results are m_results).
    int runJudgements(qint64 nJudgements, WorkEstimate* estimate,
                      const std::function<void(int, int, int)>& task);
    qint64 scorerVisits() const;
    void scoreInitialPairs(const QVector<int>& nodes, int nBranched, const QVector<float>& weight,
                           const QVector<double>& inverse,
                           std::vector<DagMergeCandidate>* candidates);
    // Re-judges the given list entries in place; keep[k] tells whether
    // entries[k] is still a candidate.
    void rescore(const std::vector<int>& entries, const QVector<float>& weight,
                 const QVector<double>& inverse, std::vector<DagMergeCandidate>* candidates,
                 std::vector<char>* keep);

    QList<DagLevel> m_levels;
    float m_scale = 0.0f;
    float m_horizonWeight = 0.0f;
    double m_minVisitsPerTask = defaultMinVisitsPerTask;
    std::unique_ptr<DagBuildThreads> m_threads;
    bool m_splitOnlyWhenItPays = true;
    DagLookAhead m_lookAhead;
    // The look-ahead the scorers and merges work on: the build's own, or
    // one made for a single mergeLevel call.
    const DagLookAhead* m_mergeLookAhead = nullptr;
    DagSubtreeMerge m_subtreeMerge;
    std::vector<std::unique_ptr<DagPairScorer>> m_scorers;
    // The first steps of the judgements of the level being merged.
    DagPairScorer::FirstSteps m_firstSteps;
    std::vector<TaskResult> m_results;
    // Whether splitting pays is judged per kind, from the builds before.
    static std::atomic<int> s_initialPause;
    static std::atomic<int> s_rescorePause;
    WorkEstimate m_initialWork{&s_initialPause};
    WorkEstimate m_rescoreWork{&s_rescorePause};
};
