/*
 * Runs one forward step for a parent and offspring: node triples from the level before are
 * extended along their out-edges, weighted by both samples' likelihoods, and the mass is summed
 * per triple of child nodes. The DuoNodeSums table carries the state between levels. setForward()
 * reads it as the result of the level before, then setChildNodeSums() empties and refills it, so
 * the two cannot be swapped.
 */
#include "impute/engine/samplers/DuoBaumLevel.h"

#include "impute/engine/graph/Dag.h"
#include "impute/io/ControlLines.h"
#include "impute/io/SplicedGL.h"

void DuoBaumLevel::computeLevel(int marker, int parent, int offspring, DuoNodeSums& nodeSums)
{
    m_marker = marker;
    m_parent = parent;
    m_offspring = offspring;
    m_size = 0;
    m_sum = 0.0f;
    setForward(nodeSums);
    setChildNodeSums(nodeSums);
}

void DuoBaumLevel::setForward(const DuoNodeSums& nodeSums)
{
    const float lowest = forwardFloor();
    const int m = m_marker;
    m_edgeA.clear();
    m_edgeB.clear();
    m_edgeC.clear();
    clearEntries();
    LevelOutEdges& out = m_scratch->out;
    LevelLikelihoods& parentGl = m_scratch->likelihoods[0];
    LevelLikelihoods& offspringGl = m_scratch->likelihoods[1];
    out.reset(m_dag, m);
    parentGl.reset(m_gl, m, m_parent);
    offspringGl.reset(m_gl, m, m_offspring);

    float total = 0.0f;
    for (int t = 0; t < nodeSums.size(); ++t) {
        const int x = nodeSums.entryNode1(t);
        const int y = nodeSums.entryNode2(t);
        const int z = nodeSums.entryNode3(t);
        const float v = nodeSums.entryValue(t);
        // Loading must come before first() and degree(), which give -1 and 0 for a node not yet
        // fetched. Equal nodes among x, y and z are fetched once.
        out.load(x);
        out.load(y);
        out.load(z);
        const int beginA = out.first(x);
        const int endA = beginA + out.degree(x);
        const int beginB = out.first(y);
        const int endB = beginB + out.degree(y);
        const int beginC = out.first(z);
        const int endC = beginC + out.degree(z);
        for (int iA = beginA; iA < endA; ++iA) {
            const int aA = out.symbol(iA);
            const float pA = out.prob(iA);
            for (int iB = beginB; iB < endB; ++iB) {
                const float gP = parentGl.gl(aA, out.symbol(iB));
                // The negated comparison also rejects NaN. A parent likelihood of 0 skips the
                // whole loop over C.
                if (!(gP > 0.0f))
                    continue;
                const float pAB = pA * out.prob(iB);
                for (int iC = beginC; iC < endC; ++iC) {
                    const float gO = offspringGl.gl(aA, out.symbol(iC));
                    if (!(gO > 0.0f))
                        continue;
                    float u = (pAB * out.prob(iC)) * ((gP * gO) * v);
                    // A tiny product could underflow to 0 and lose a reachable path, so it is
                    // raised to the floor. With v = 0 it stays 0.
                    if (v > 0.0f && u < lowest)
                        u = lowest;
                    m_edgeA.append(out.edge(iA));
                    m_edgeB.append(out.edge(iB));
                    m_edgeC.append(out.edge(iC));
                    m_fwd.append(u);
                    // t is the tuple's position in order of first arrival, the same number that
                    // add() returned into m_childTuple when the table was filled.
                    m_parentTuple.append(t);
                    total += u;
                }
            }
        }
    }

    normalizeEntries(total);
}

void DuoBaumLevel::setChildNodeSums(DuoNodeSums& nodeSums)
{
    nodeSums.clear();
    m_childTuple.resize(m_size);
    // Entries that lead to the same child triple share one tuple: values 0.2 and 0.3 give a single
    // sum of 0.5, and both entries record its position.
    for (int j = 0; j < m_size; ++j) {
        m_childTuple[j] = nodeSums.add(m_dag->childNode(m_marker, m_edgeA.at(j)),
                                       m_dag->childNode(m_marker, m_edgeB.at(j)),
                                       m_dag->childNode(m_marker, m_edgeC.at(j)), m_fwd.at(j));
    }
    m_nChildTuples = nodeSums.size();
}

void DuoBaumLevel::checkIndex(int j) const
{
    // In an empty level even index 0 fails this test, so a level without any possible triple ends
    // the process here.
    if (j < 0 || j >= m_size)
        exitWithError(QStringLiteral("Insufficient valid data exists for phasing in pedigree mode."));
}
