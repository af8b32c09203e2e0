#pragma once

#include "impute/engine/ibs/IbsPaths.h"
#include "impute/engine/ibs/IbsSegment.h"
#include "impute/engine/ibs/IbsSteps.h"

#include <QList>
#include <QVector>

class ImmutableDag;
class SampleHapPairs;

// What the recombination sampler of one iteration needs to know about
// identity by state: every haplotype's path through the iteration's graph,
// the graph's positions as a map of the window, the widening margin and the
// steps that answer segment searches. Refers to the graph and pairs, which
// must outlive it; read-only after construction.
class IbsSets {
public:
    // The segment lists of one sample's two haplotypes, sorted and pruned.
    struct SampleSegments {
        int nMarkers = 0;
        int nHaplotypes = 0;
        QVector<IbsSegment> hap1;
        QVector<IbsSegment> hap2;
    };

    // The graph must have been built from these pairs. The paths and steps
    // are found on up to nThreads threads, with the same result for any count.
    IbsSets(const ImmutableDag& dag, const SampleHapPairs& pairs, double step, double margin,
            int nThreads = 1);
    IbsSets(const IbsSets&) = delete;
    IbsSets& operator=(const IbsSets&) = delete;

    SampleSegments sampleSegments(int sample) const;
    QVector<IbsSegment> haplotypeSegments(int h) const;

    // The edge of level m that haplotype h follows.
    const IbsPaths& paths() const { return m_paths; }
    int pathEdge(int m, int h) const { return m_paths.edge(m, h); }
    const SampleHapPairs& pairs() const { return m_pairs; }
    const ImmutableDag& dag() const { return m_dag; }
    const IbsSteps& steps() const { return m_steps; }
    const QList<double>& scaledPositions() const { return m_scaledPositions; }
    double margin() const { return m_margin; }
    int nHaplotypes() const { return m_steps.nHaplotypes(); }

private:
    void tracePaths(int nThreads);

    IbsPaths m_paths;
    const SampleHapPairs& m_pairs;
    const ImmutableDag& m_dag;
    IbsSteps m_steps;
    QList<double> m_scaledPositions;
    double m_margin;
};
