#include "impute/engine/ibs/IbsSteps.h"

#include "impute/engine/ibs/IbsPartition.h"

#include <QHash>

#include <algorithm>
#include <climits>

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

IbsSteps::IbsSteps(const SampleHapPairs& pairs, const QList<double>& positions, double step)
    : m_pairs(pairs),
      m_comparer(m_pairs),
      m_positions(positions),
      m_step(step),
      m_nHaplotypes(2 * pairs.samples().size())
{
    buildSteps();
    buildGroups();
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

void IbsSteps::buildGroups()
{
    const int H = m_nHaplotypes;
    const int n = m_positions.size();
    QVector<int> id(H);
    QHash<qint64, int> next;
    for (int i = 0; i < m_stepStarts.size(); ++i) {
        const int a = m_stepStarts.at(i);
        const int b = i + 1 < m_stepStarts.size() ? m_stepStarts.at(i + 1) : n;
        // Refine the partition marker by marker: same group id and allele.
        id.fill(0);
        int nGroups = 1;
        for (int m = a; m < b; ++m) {
            next.clear();
            for (int h = 0; h < H; ++h) {
                const qint64 key = (qint64(id.at(h)) << 32) | quint32(m_pairs.allele(m, h));
                auto it = next.constFind(key);
                if (it == next.constEnd())
                    it = next.insert(key, next.size());
                id[h] = it.value();
            }
            nGroups = next.size();
        }
        QVector<QList<int>> lists(nGroups);
        for (int h = 0; h < H; ++h)
            lists[id.at(h)].append(h);
        QVector<QList<int>> groups(H);
        for (int h = 0; h < H; ++h)
            groups[h] = lists.at(id.at(h));
        m_groups.append(groups);
    }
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

void IbsSteps::ibsSegments(int h, QList<IbsSegment>& out) const
{
    search(h, true, out);
}

void IbsSteps::allIbsSegments(int h, QList<IbsSegment>& out) const
{
    search(h, false, out);
}

void IbsSteps::search(int h, bool nestedOnly, QList<IbsSegment>& out) const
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
    for (int g : m_groups.at(0).at(h)) {
        if (g != h)
            prev.mark(g, 0);
    }
    for (int d = 1; d < S; ++d) {
        for (int g : m_groups.at(d).at(h)) {
            if (g != h)
                cur.mark(g, d);
        }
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

void IbsSteps::reportEnded(int h, const IbsPartition& p, int limit, int r, QList<IbsSegment>& out) const
{
    for (int i = 0; i < p.count(); ++i) {
        const int g = p.markedAt(i);
        const int s = p.value(g);
        if (s == Carried || s > limit)
            continue;
        const int start = matchStart(h, g, m_stepStarts.at(s));
        const int end = matchEnd(h, g, r);
        if (m_positions.at(end) - m_positions.at(start) >= m_step)
            out.append(IbsSegment(g, start, end));
    }
}
