#pragma once

#include <QVector>

class Dag;

// The out-edges of the parent nodes of one level, with their symbols and
// conditional probabilities, read from the graph the first time a node is
// asked for and then served from flat arrays. A forward step visits the
// out-edges of the same nodes for many node tuples. Keeps its storage
// from level to level.
class LevelOutEdges {
public:
    void reset(const Dag* dag, int level);

    // The node's out-edges are entries first(node) .. first(node)+degree-1.
    void load(int node)
    {
        if (m_first.at(node) < 0)
            fetch(node);
    }
    int first(int node) const { return m_first.at(node); }
    int degree(int node) const { return m_degree.at(node); }

    int edge(int i) const { return m_edges.at(i); }
    int symbol(int i) const { return m_symbols.at(i); }
    float prob(int i) const { return m_probs.at(i); }

private:
    void fetch(int node);

    const Dag* m_dag = nullptr;
    int m_level = -1;
    QVector<int> m_first;   // per node; -1 until fetched
    QVector<int> m_degree;  // per node
    QVector<int> m_edges;
    QVector<int> m_symbols;
    QVector<float> m_probs;
};
