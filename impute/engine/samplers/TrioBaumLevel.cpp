/*
 * Extends each node quadruple reached so far by four outgoing edges, one per parental haplotype.
 * The offspring adds no edges of its own: its haplotypes are A and C, and its data enters only as
 * a likelihood on that pair. As the incoming and outgoing sums share one table, the entries must
 * be complete before the child sums replace it.
 */
#include "impute/engine/samplers/TrioBaumLevel.h"

#include "impute/engine/graph/Dag.h"
#include "impute/io/ControlLines.h"
#include "impute/io/SplicedGL.h"

void TrioBaumLevel::computeLevel(int marker, int father, int mother, int offspring,
                                 TrioNodeSums& nodeSums)
{
    m_marker = marker;
    m_father = father;
    m_mother = mother;
    m_offspring = offspring;
    m_size = 0;
    m_sum = 0.0f;
    setForward(nodeSums);
    setChildNodeSums(nodeSums);
}

void TrioBaumLevel::setForward(const TrioNodeSums& nodeSums)
{
    const float lowest = forwardFloor();
    const int m = m_marker;
    m_edgeA.clear();
    m_edgeB.clear();
    m_edgeC.clear();
    m_edgeD.clear();
    clearEntries();
    LevelOutEdges& out = m_scratch->out;
    LevelLikelihoods& fatherGl = m_scratch->likelihoods[0];
    LevelLikelihoods& motherGl = m_scratch->likelihoods[1];
    LevelLikelihoods& offspringGl = m_scratch->likelihoods[2];
    // The scratch is shared between levels, so its tables are set to this marker and these members
    // before anything is read from them.
    out.reset(m_dag, m);
    fatherGl.reset(m_gl, m, m_father);
    motherGl.reset(m_gl, m, m_mother);
    offspringGl.reset(m_gl, m, m_offspring);

    float total = 0.0f;
    for (int t = 0; t < nodeSums.size(); ++t) {
        const int w = nodeSums.entryNode1(t);
        const int x = nodeSums.entryNode2(t);
        const int y = nodeSums.entryNode3(t);
        const int z = nodeSums.entryNode4(t);
        const float v = nodeSums.entryValue(t);
        out.load(w);
        out.load(x);
        out.load(y);
        out.load(z);
        const int beginA = out.first(w);
        const int endA = beginA + out.degree(w);
        const int beginB = out.first(x);
        const int endB = beginB + out.degree(x);
        const int beginC = out.first(y);
        const int endC = beginC + out.degree(y);
        const int beginD = out.first(z);
        const int endD = beginD + out.degree(z);
        for (int iA = beginA; iA < endA; ++iA) {
            const int aA = out.symbol(iA);
            const float pA = out.prob(iA);
            for (int iB = beginB; iB < endB; ++iB) {
                // Needs only A and B, so a rejected pair skips the whole C and D loops.
                const float gF = fatherGl.gl(aA, out.symbol(iB));
                if (!(gF > 0.0f))
                    continue;
                const float pAB = pA * out.prob(iB);
                for (int iC = beginC; iC < endC; ++iC) {
                    const int aC = out.symbol(iC);
                    // Depends on A and C only: tested once for all of D.
                    const float gO = offspringGl.gl(aA, aC);
                    if (!(gO > 0.0f))
                        continue;
                    const float pABC = pAB * out.prob(iC);
                    for (int iD = beginD; iD < endD; ++iD) {
                        // The mother's genotype needs both C and D, so it can be tested no further
                        // out than here.
                        const float gM = motherGl.gl(aC, out.symbol(iD));
                        if (!(gM > 0.0f))
                            continue;
                        // Four edge probabilities of 0.5 give 0.0625; with gF 1, gM 0.5, gO 1 and
                        // v 0.2, u is 0.00625.
                        float u = (pABC * out.prob(iD)) * (((gF * gM) * gO) * v);
                        // Products of this many factors can underflow. The floor keeps an admitted
                        // quadruple in play, while a node sum of 0 still yields 0.
                        if (v > 0.0f && u < lowest)
                            u = lowest;
                        m_edgeA.append(out.edge(iA));
                        m_edgeB.append(out.edge(iB));
                        m_edgeC.append(out.edge(iC));
                        m_edgeD.append(out.edge(iD));
                        m_fwd.append(u);
                        // The quadruple's position in the incoming sums, noted before
                        // setChildNodeSums refills that table.
                        m_parentTuple.append(t);
                        total += u;
                    }
                }
            }
        }
    }

    // The total counts values after flooring, so it matches what was stored.
    normalizeEntries(total);
}

void TrioBaumLevel::setChildNodeSums(TrioNodeSums& nodeSums)
{
    nodeSums.clear();
    m_childTuple.resize(m_size);
    for (int j = 0; j < m_size; ++j) {
        // Entries reaching the same four child nodes in the same order share a tuple, so there can
        // be fewer tuples than entries.
        m_childTuple[j] = nodeSums.add(m_dag->childNode(m_marker, m_edgeA.at(j)),
                                       m_dag->childNode(m_marker, m_edgeB.at(j)),
                                       m_dag->childNode(m_marker, m_edgeC.at(j)),
                                       m_dag->childNode(m_marker, m_edgeD.at(j)), m_fwd.at(j));
    }
    m_nChildTuples = nodeSums.size();
}

void TrioBaumLevel::checkIndex(int j) const
{
    // With no admitted quadruple the size is 0 and every j ends the process.
    if (j < 0 || j >= m_size)
        exitWithError(QStringLiteral("Insufficient valid data exists for phasing in pedigree mode."));
}
