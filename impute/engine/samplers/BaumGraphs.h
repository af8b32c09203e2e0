#pragma once

#include "impute/engine/graph/Dag.h"
#include "impute/engine/graph/ImmutableDag.h"
#include "impute/engine/graph/LinkageEquilibriumDag.h"

// The graph kinds a sampler is compiled for. Each hands out one level at a
// time with the same inline reads (nOutEdges, outEdge, childNode, symbol,
// condEdgeProb), so the samplers' loops are written once and compiled per
// kind: the built graph reads raw 16-bit arrays, the first pass's graph
// answers from its frequencies, and any other graph (tests, or a built graph
// with a level past 16 bits) goes through the virtual interface. Only the
// built graph's levels prefetch (prefetchForward, prefetchTraceback); the
// others' are small or behind calls.

struct NarrowDagLevels {
    explicit NarrowDagLevels(const ImmutableDag& dag) : m_dag(&dag) {}
    int nLevels() const { return m_dag->nLevels(); }
    const NarrowDagLevel& level(int m) const { return m_dag->narrowLevel(m); }

private:
    const ImmutableDag* m_dag;
};

struct EquilibriumDagLevels {
    struct Level {
        const QList<float>* freqs;
        int nOutEdges(int) const { return freqs->size(); }
        int outEdge(int, int k) const { return k; }
        int childNode(int) const { return 0; }
        int symbol(int edge) const { return edge; }
        float condEdgeProb(int edge) const { return freqs->at(edge); }
        void prefetchForward() const {}
        void prefetchTraceback() const {}
    };

    explicit EquilibriumDagLevels(const LinkageEquilibriumDag& dag) : m_dag(&dag) {}
    int nLevels() const { return m_dag->nLevels(); }
    Level level(int m) const { return {&m_dag->levelFreqs(m)}; }

private:
    const LinkageEquilibriumDag* m_dag;
};

struct AnyDagLevels {
    struct Level {
        const Dag* dag;
        int m;
        int nOutEdges(int node) const { return dag->nOutEdges(m, node); }
        int outEdge(int node, int k) const { return dag->outEdge(m, node, k); }
        int childNode(int edge) const { return dag->childNode(m, edge); }
        int symbol(int edge) const { return dag->symbol(m, edge); }
        float condEdgeProb(int edge) const { return dag->condEdgeProb(m, edge); }
        void prefetchForward() const {}
        void prefetchTraceback() const {}
    };

    explicit AnyDagLevels(const Dag& dag) : m_dag(&dag) {}
    int nLevels() const { return m_dag->nLevels(); }
    Level level(int m) const { return {m_dag, m}; }

private:
    const Dag* m_dag;
};
