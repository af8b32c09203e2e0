#pragma once

#include "impute/engine/ibs/HaplotypeComparer.h"
#include "impute/engine/ibs/IbsPaths.h"
#include "impute/engine/ibs/IbsSegment.h"
#include "impute/io/model/SampleHapPairs.h"

#include <QList>
#include <QVector>

#include <vector>

class IbsPartition;

// The first index i >= from with positions[i] >= x, or positions.size() when
// there is none; positions must not decrease.
int lowerBoundPosition(const QList<double>& positions, int from, double x);

// Cuts a window into steps, each ending where the scaled position has moved
// half a step length beyond its first marker, and groups the haplotypes that
// agree over each step, so that identity-by-state matches are found step by
// step and compared marker by marker only at their ends.
class IbsSteps {
public:
    IbsSteps() = default;
    // The haplotype groups of the steps are found on up to nThreads threads,
    // with the same result for any count.
    IbsSteps(const SampleHapPairs& pairs, const QList<double>& positions, double step,
             int nThreads = 1);

    // Appends h's maximal identity-by-state segments of at least one step
    // length; a match that began after another still running when it ended
    // is nested in it and left out.
    void ibsSegments(int h, QVector<IbsSegment>& out) const;
    // The same search reporting every ended match.
    void allIbsSegments(int h, QVector<IbsSegment>& out) const;

    // First marker n <= k such that a and b agree on markers n..k-1.
    int matchStart(int a, int b, int k) const;
    // Last marker of the agreement of a and b that starts at k (k-1 when
    // they differ at k).
    int matchEnd(int a, int b, int k) const;

    int nHaplotypes() const { return m_nHaplotypes; }
    int nMarkers() const { return m_positions.size(); }
    int nSteps() const { return m_stepStarts.size(); }
    double step() const { return m_step; }
    const QList<int>& stepStarts() const { return m_stepStarts; }
    // Haplotypes equal to h over step i, increasing, h included.
    QList<int> group(int i, int h) const;

private:
    void search(int h, bool nestedOnly, QVector<IbsSegment>& out) const;
    void reportEnded(int h, const IbsPartition& p, int limit, int r, QVector<IbsSegment>& out) const;
    // Calls visit(g) for every haplotype g of h's group in step i, in
    // increasing order, h included.
    template <typename Visit>
    void forEachInGroup(int i, int h, Visit visit) const
    {
        const int none = m_nHaplotypes;
        m_groupNext.visitRow(i, [&](const auto* next) {
            for (int g = m_groupFirst.edge(i, h); g != none; g = int(next[g]))
                visit(g);
        });
    }
    // The groups of one step at a time, with buffers kept across steps.
    class StepGrouping {
    public:
        explicit StepGrouping(const IbsSteps& steps)
            : m_steps(steps), m_markers(steps.m_pairs.markers()), m_id(steps.m_nHaplotypes)
        {
        }
        // Writes step i's rows of the group tables.
        void fill(int step, IbsPaths& first, IbsPaths& next);

    private:
        const IbsSteps& m_steps;
        // Allele counts come from its running sums, read in place.
        const MarkerList m_markers;
        QVector<int> m_id;
        std::vector<int> m_next;
    };

    void buildSteps();
    void buildGroups(int nThreads);

    SampleHapPairs m_pairs;
    HaplotypeComparer m_comparer;
    QList<double> m_positions;
    double m_step = 0.0;
    int m_nHaplotypes = 0;
    QList<int> m_stepStarts;
    // The groups of every step as linked lists, one row per step: the first
    // (smallest) member of h's group, and the member after h (nHaplotypes
    // after the last). Each entry takes the width its haplotype count needs,
    // two bytes up to 65,535 haplotypes: a list per group per step was the
    // largest store of the recombination iterations.
    IbsPaths m_groupFirst;
    IbsPaths m_groupNext;
};
