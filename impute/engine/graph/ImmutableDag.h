#pragma once

#include "impute/engine/graph/Dag.h"
#include "impute/engine/graph/DagLevel.h"
#include "impute/io/model/MarkerList.h"

#include <QList>
#include <QVector>

#include <vector>

class HapPairs;

// A haplotype graph built once and read-only afterwards; levels are stored
// compactly (DagLevel) and every Dag operation is a direct array read.
// Final, so that calls through the concrete type are not virtual.
class ImmutableDag final : public Dag
{
public:
    // No levels; a built graph is assigned into it later.
    ImmutableDag() = default;
    // One level per marker of the list, in marker order.
    ImmutableDag(const MarkerList& markers, const QList<DagLevel>& levels);
    // Builds the levels from the pairs (DagBuilder, on nThreads threads) in
    // the pairs' own orientation.
    ImmutableDag(const HapPairs& pairs, const QVector<float>& hapWeights, int lookAhead, float scale,
                 int nThreads = 1);

    ImmutableDag(const ImmutableDag& other) = default;
    ImmutableDag(ImmutableDag&& other) noexcept;
    ImmutableDag& operator=(const ImmutableDag& other) = default;
    // Takes the levels and positions; the source keeps its markers and counts.
    ImmutableDag& operator=(ImmutableDag&& other) noexcept;
    ~ImmutableDag() = default;

    // The level itself, for hot loops that read many of its entries: no
    // virtual call per read.
    const DagLevel& dagLevel(int level) const { return m_levels[size_t(level)]; }
    // Whether some level needed index arrays wider than 16 bits.
    bool hasWideLevel() const { return m_hasWideLevel; }
    // The raw arrays of a level, when no level is wide. Kept side by side
    // for all levels, so that a sampler reaching the next level reads one
    // entry here instead of the headers of the level's arrays.
    const NarrowDagLevel& narrowLevel(int level) const { return m_narrowLevels[size_t(level)]; }

    int nEdges(int level) const override { return dagLevel(level).nEdges(); }
    int nParentNodes(int level) const override { return dagLevel(level).nParentNodes(); }
    int nChildNodes(int level) const override { return dagLevel(level).nChildNodes(); }
    int parentNode(int level, int edge) const override { return dagLevel(level).parentNode(edge); }
    int childNode(int level, int edge) const override { return dagLevel(level).childNode(edge); }
    int symbol(int level, int edge) const override { return dagLevel(level).symbol(edge); }
    float edgeFreq(int level, int edge) const override { return dagLevel(level).edgeWeight(edge); }
    float parentNodeFreq(int level, int node) const override { return dagLevel(level).nodeWeight(node); }
    float condEdgeProb(int level, int edge) const override { return dagLevel(level).condEdgeProb(edge); }
    float edgeProb(int level, int edge) const override;
    float parentProb(int level, int node) const override;
    int nLevels() const override { return int(m_levels.size()); }
    MarkerList markers() const override { return m_markers; }
    qint64 totalNodes() const override { return m_totalNodes; }
    qint64 totalEdges() const override { return m_totalEdges; }
    int maxNodes() const override { return m_maxNodes; }
    int maxEdges() const override { return m_maxEdges; }
    int nOutEdges(int level, int node) const override { return dagLevel(level).nOutEdges(node); }
    int outEdge(int level, int node, int k) const override { return dagLevel(level).outEdge(node, k); }
    int outEdgeBySymbol(int level, int node, int symbol) const override;
    int nInEdges(int level, int node) const override { return dagLevel(level).nInEdges(node); }
    int inEdge(int level, int node, int k) const override { return dagLevel(level).inEdge(node, k); }
    bool isParentOf(int level, int e, int f) const override;
    QList<double> levelPositions() const override { return m_levelPositions; }

private:
    MarkerList m_markers;
    qint64 m_totalNodes = 0;
    qint64 m_totalEdges = 0;
    int m_maxNodes = 0;
    int m_maxEdges = 0;
    bool m_hasWideLevel = false;
    std::vector<DagLevel> m_levels;
    std::vector<NarrowDagLevel> m_narrowLevels;  // empty when some level is wide
    QList<double> m_levelPositions;
};
