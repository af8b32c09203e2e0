#include "impute/engine/ibs/IbsSteps.h"

#include "impute/engine/ibs/IbsPartition.h"
#include "impute/engine/threads/PoolTasks.h"

#include <algorithm>
#include <climits>
#include <utility>
#include <vector>

namespace {
// A match carried on into the next step; its own value lives on there.
constexpr int Carried = -67;
}

int lowerBoundPosition(const QList<double>& positions, int from, double x)
{
    int lo = from;
    int hi = positions.size();
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (positions.at(mid) < x)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

IbsSteps::IbsSteps(const SampleHapPairs& pairs, const QList<double>& positions, double step,
                   int nThreads)
    : m_pairs(pairs),
      m_comparer(m_pairs),
      m_positions(positions),
      m_step(step),
      m_nHaplotypes(2 * pairs.samples().size())
{
    buildSteps();
    buildGroups(nThreads);
}

void IbsSteps::buildSteps()
{
    const int n = m_positions.size();
    const double half = m_step * 0.5;
    int start = 0;
    while (start < n) {
        m_stepStarts.append(start);
        // A step length of 0 (or less) would never advance.
        start = qMax(start + 1, lowerBoundPosition(m_positions, start, m_positions.at(start) + half));
    }
}

void IbsSteps::buildGroups(int nThreads)
{
    const int nSteps = m_stepStarts.size();
    const int H = m_nHaplotypes;
    // Entries run 0 .. H, H meaning none.
    m_groupFirst = IbsPaths(nSteps, H, [H](int) { return H + 1; });
    m_groupNext = IbsPaths(nSteps, H, [H](int) { return H + 1; });
    // Steps are independent: ranges of them go to the pool, each writing
    // its own rows.
    const int nRanges = PoolTasks::rangeCount(nSteps, nThreads, 4);
    PoolTasks::run(nThreads, nRanges, [&](int k) {
        const int end = PoolTasks::rangeBegin(nSteps, nRanges, k + 1);
        StepGrouping grouping(*this);
        for (int i = PoolTasks::rangeBegin(nSteps, nRanges, k); i < end; ++i)
            grouping.fill(i, m_groupFirst, m_groupNext);
    });
}

QList<int> IbsSteps::group(int i, int h) const
{
    QList<int> members;
    forEachInGroup(i, h, [&](int g) { members.append(g); });
    return members;
}

void IbsSteps::StepGrouping::fill(int i, IbsPaths& first, IbsPaths& next)
{
    const IbsSteps& steps = m_steps;
    const int H = steps.m_nHaplotypes;
    const int a = steps.m_stepStarts.at(i);
    const int b = i + 1 < steps.m_stepStarts.size() ? steps.m_stepStarts.at(i + 1)
                                                      : steps.m_positions.size();
    // Refine the partition marker by marker: same group id and allele. New
    // ids are numbered in order of first appearance.
    m_id.fill(0);
    int nGroups = 1;
    for (int m = a; m < b; ++m) {
        const int nAlleles = qMax(1, m_markers.sumAlleles(m + 1) - m_markers.sumAlleles(m));
        m_next.assign(size_t(nGroups) * size_t(nAlleles), -1);
        int nNext = 0;
        for (int h = 0; h < H; ++h) {
            const int allele = steps.m_pairs.allele(m, h);
            Q_ASSERT(allele >= 0 && allele < nAlleles);
            int& slot = m_next[size_t(m_id[h]) * size_t(nAlleles) + size_t(allele)];
            if (slot < 0)
                slot = nNext++;
            m_id[h] = slot;
        }
        nGroups = nNext;
    }
    // Link each group's members from the largest down; the head left in
    // m_next is then the group's smallest member.
    m_next.assign(size_t(nGroups), H);
    for (int h = H - 1; h >= 0; --h) {
        int& head = m_next[size_t(m_id.at(h))];
        next.setEdge(i, h, head);
        head = h;
    }
    for (int h = 0; h < H; ++h)
        first.setEdge(i, h, m_next[size_t(m_id.at(h))]);
}

int IbsSteps::matchStart(int a, int b, int k) const
{
    return m_comparer.lastDifference(a, b, k) + 1;
}

int IbsSteps::matchEnd(int a, int b, int k) const
{
    if (k >= m_positions.size())
        return k - 1;
    return m_comparer.firstDifference(a, b, k) - 1;
}

void IbsSteps::ibsSegments(int h, QVector<IbsSegment>& out) const
{
    search(h, true, out);
}

void IbsSteps::allIbsSegments(int h, QVector<IbsSegment>& out) const
{
    search(h, false, out);
}

void IbsSteps::search(int h, bool nestedOnly, QVector<IbsSegment>& out) const
{
    const int S = m_stepStarts.size();
    if (S == 0)
        return;
    // Two partitions per thread, kept between searches (every sample asks
    // for two): a search then costs its matches, not the haplotype count.
    thread_local IbsPartition prev;
    thread_local IbsPartition cur;
    prev.resize(m_nHaplotypes);
    cur.resize(m_nHaplotypes);
    forEachInGroup(0, h, [&](int g) {
        if (g != h)
            prev.mark(g, 0);
    });
    for (int d = 1; d < S; ++d) {
        forEachInGroup(d, h, [&](int g) {
            if (g != h)
                cur.mark(g, d);
        });
        int limit = INT_MAX;
        for (int i = 0; i < cur.count(); ++i) {
            const int g = cur.markedAt(i);
            const int f = prev.value(g);
            if (f != prev.none()) {
                cur.mark(g, f);
                prev.mark(g, Carried);
                if (nestedOnly)
                    limit = qMin(limit, f);
            }
        }
        reportEnded(h, prev, limit, m_stepStarts.at(d), out);
        prev.reset();
        std::swap(prev, cur);
    }
    reportEnded(h, prev, S, m_positions.size(), out);
    prev.reset();
}

// Each ended match is compared at both ends with its partner, whose alleles
// lie anywhere in memory and were nearly all cache misses, one after the
// other: all the lines are asked for first, so that the misses overlap. The
// partition holds the step's whole group, most of it carried on, so the
// ended matches are picked out in one pass and the comparisons walk only them.
void IbsSteps::reportEnded(int h, const IbsPartition& p, int limit, int r, QVector<IbsSegment>& out) const
{
    // (partner, first marker of the match's first step), in marking order.
    thread_local std::vector<std::pair<int, int>> ended;
    ended.clear();
    for (int i = 0; i < p.count(); ++i) {
        const int g = p.markedAt(i);
        const int s = p.value(g);
        if (s == Carried || s > limit)
            continue;
        const int first = m_stepStarts.at(s);
        m_comparer.prefetch(g, first);
        m_comparer.prefetch(g, r);
        ended.push_back({g, first});
    }
    for (const std::pair<int, int>& match : ended) {
        const int g = match.first;
        const int start = matchStart(h, g, match.second);
        const int end = matchEnd(h, g, r);
        if (m_positions.at(end) - m_positions.at(start) >= m_step)
            out.append(IbsSegment(g, start, end));
    }
}
