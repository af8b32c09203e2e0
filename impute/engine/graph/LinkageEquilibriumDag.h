#pragma once

#include "impute/engine/graph/Dag.h"
#include "impute/io/model/MarkerList.h"

#include <QList>

class SplicedGL;

// The graph of the first sampling pass of a window: markers independent,
// one node per level and one edge per allele weighted by the allele's
// frequency estimated from the genotype likelihoods. Final, so that calls
// through the concrete type are not virtual.
class LinkageEquilibriumDag final : public Dag
{
public:
    // Frequencies below the floor are raised to it and renormalised.
    LinkageEquilibriumDag(const SplicedGL& view, float floor);

    int nEdges(int level) const override { return m_freqs.at(level).size(); }
    int nParentNodes(int) const override { return 1; }
    int nChildNodes(int) const override { return 1; }
    int parentNode(int, int) const override { return 0; }
    int childNode(int, int) const override { return 0; }
    int symbol(int, int edge) const override { return edge; }
    float edgeFreq(int level, int edge) const override { return m_freqs.at(level).at(edge); }
    float parentNodeFreq(int, int) const override { return 1.0f; }
    float condEdgeProb(int level, int edge) const override { return m_freqs.at(level).at(edge); }
    float edgeProb(int level, int edge) const override { return m_freqs.at(level).at(edge); }
    float parentProb(int, int) const override { return 1.0f; }
    int nLevels() const override { return m_freqs.size(); }
    MarkerList markers() const override { return m_markers; }
    qint64 totalNodes() const override { return m_freqs.size() + 1; }
    qint64 totalEdges() const override { return m_totalEdges; }
    int maxNodes() const override { return 1; }
    int maxEdges() const override { return m_maxEdges; }
    int nOutEdges(int level, int) const override { return m_freqs.at(level).size(); }
    int outEdge(int, int, int k) const override { return k; }
    int outEdgeBySymbol(int, int, int symbol) const override { return symbol; }
    int nInEdges(int level, int) const override { return m_freqs.at(level).size(); }
    int inEdge(int, int, int k) const override { return k; }
    bool isParentOf(int, int, int) const override { return true; }
    QList<double> levelPositions() const override;

    // The allele frequencies of one level, one per edge.
    const QList<float>& levelFreqs(int level) const { return m_freqs.at(level); }

private:
    MarkerList m_markers;
    QList<QList<float>> m_freqs;
    int m_maxEdges = 0;
    int m_totalEdges = 0;
};
