#pragma once

#include <QVector>

class Dag;

// The out-edges of one node of one level with their symbols and
// conditional probabilities, read once and then visited many times by the
// inner loops of a forward step. Keeps its storage between loads.
class NodeOutEdges {
public:
    void load(const Dag& dag, int level, int node);

    int size() const { return m_edges.size(); }
    int edge(int k) const { return m_edges.at(k); }
    int symbol(int k) const { return m_symbols.at(k); }
    float prob(int k) const { return m_probs.at(k); }

private:
    QVector<int> m_edges;
    QVector<int> m_symbols;
    QVector<float> m_probs;
};
