/*
 * Extends each node pair reached so far by one outgoing edge per haplotype, and keeps the pairs
 * whose genotype has positive likelihood. Both steps share one sum table: setForward must finish
 * reading the incoming sums before setChildNodeSums clears and refills it for the next level.
 */
#include "impute/engine/samplers/SingleBaumLevel.h"

#include "impute/engine/graph/Dag.h"
#include "impute/io/ControlLines.h"
#include "impute/io/SplicedGL.h"

void SingleBaumLevel::computeLevel(int marker, int sample, SingleNodeSums& nodeSums)
{
    m_marker = marker;
    m_sample = sample;
    m_size = 0;
    m_sum = 0.0f;
    setForward(nodeSums);
    setChildNodeSums(nodeSums);
}

void SingleBaumLevel::setForward(const SingleNodeSums& nodeSums)
{
    const float lowest = forwardFloor();
    const int m = m_marker;
    m_edge1.clear();
    m_edge2.clear();
    clearEntries();
    LevelOutEdges& out = m_scratch->out;
    LevelLikelihoods& likelihoods = m_scratch->likelihoods[0];
    out.reset(m_dag, m);
    likelihoods.reset(m_gl, m, m_sample);

    float total = 0.0f;
    for (int t = 0; t < nodeSums.size(); ++t) {
        const int x = nodeSums.entryNode1(t);
        const int y = nodeSums.entryNode2(t);
        const float v = nodeSums.entryValue(t);
        out.load(x);
        out.load(y);
        const int begin1 = out.first(x);
        const int end1 = begin1 + out.degree(x);
        const int begin2 = out.first(y);
        const int end2 = begin2 + out.degree(y);
        for (int i1 = begin1; i1 < end1; ++i1) {
            const int a1 = out.symbol(i1);
            const float p1 = out.prob(i1);
            for (int i2 = begin2; i2 < end2; ++i2) {
                const float g = likelihoods.gl(a1, out.symbol(i2));
                // Written as a negation so that a NaN likelihood is skipped along with zero.
                if (!(g > 0.0f))
                    continue;
                // With edge probabilities 0.5 and 0.4, likelihood 1 and node sum 0.1, u is 0.02.
                // Regrouping the factors could change the float rounding.
                float u = (p1 * out.prob(i2)) * (g * v);
                // A positive node sum keeps its pairs at or above the floor, so underflow cannot
                // erase them.
                if (v > 0.0f && u < lowest)
                    u = lowest;
                m_edge1.append(out.edge(i1));
                m_edge2.append(out.edge(i2));
                m_fwd.append(u);
                m_parentTuple.append(t);
                total += u;
            }
        }
    }

    normalizeEntries(total);
}

void SingleBaumLevel::setChildNodeSums(SingleNodeSums& nodeSums)
{
    nodeSums.clear();
    m_childTuple.resize(m_size);
    for (int j = 0; j < m_size; ++j) {
        // Pairs ending at the same two child nodes, in the same order, add into one tuple.
        m_childTuple[j] = nodeSums.add(m_dag->childNode(m_marker, m_edge1.at(j)),
                                       m_dag->childNode(m_marker, m_edge2.at(j)), m_fwd.at(j));
    }
    m_nChildTuples = nodeSums.size();
}

void SingleBaumLevel::checkIndex(int j) const
{
    // An empty level rejects every j, 0 included.
    if (j < 0 || j >= m_size)
        exitWithError(QStringLiteral("Insufficient valid data exists for performing phasing."));
}
