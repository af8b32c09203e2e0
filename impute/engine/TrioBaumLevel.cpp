/*
 * Runs the forward step for a father, mother and offspring together, and the random draws that
 * trace back through it. Because the offspring carries haplotypes A and C, one entry fixes all
 * three genotypes and which haplotypes were transmitted. computeLevel turns the parent tuples'
 * sums into entries, then refills the same object with the child tuples' sums for the next marker.
 * An entry's parentTuple is the tuple number to pass to the preceding level's randomParentEntry.
 */
#include "impute/engine/TrioBaumLevel.h"

#include "impute/engine/Dag.h"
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
    m_fwd.clear();
    m_parentTuple.clear();
    // The old grouping indexes entries that are about to be replaced, so the next draw has to
    // rebuild it.
    m_groups.invalidate();
    m_fatherGl.reset(m_gl, m, m_father);
    m_motherGl.reset(m_gl, m, m_mother);
    m_offspringGl.reset(m_gl, m, m_offspring);

    float total = 0.0f;
    for (int t = 0; t < nodeSums.size(); ++t) {
        const float v = nodeSums.entryValue(t);
        m_outA.load(*m_dag, m, nodeSums.entryNode1(t));
        m_outB.load(*m_dag, m, nodeSums.entryNode2(t));
        m_outC.load(*m_dag, m, nodeSums.entryNode3(t));
        m_outD.load(*m_dag, m, nodeSums.entryNode4(t));
        for (int kA = 0; kA < m_outA.size(); ++kA) {
            const int aA = m_outA.symbol(kA);
            const float pA = m_outA.prob(kA);
            for (int kB = 0; kB < m_outB.size(); ++kB) {
                const float gF = m_fatherGl.gl(aA, m_outB.symbol(kB));
                // Each genotype is tested as soon as its two alleles are known, father at B,
                // offspring at C, mother at D, so a combination the father or offspring rules out
                // skips the loops inside it. The negated test also skips NaN.
                if (!(gF > 0.0f))
                    continue;
                const float pAB = pA * m_outB.prob(kB);
                for (int kC = 0; kC < m_outC.size(); ++kC) {
                    const int aC = m_outC.symbol(kC);
                    // Depends on A and C only: tested once for all of D.
                    const float gO = m_offspringGl.gl(aA, aC);
                    if (!(gO > 0.0f))
                        continue;
                    const float pABC = pAB * m_outC.prob(kC);
                    for (int kD = 0; kD < m_outD.size(); ++kD) {
                        const float gM = m_motherGl.gl(aC, m_outD.symbol(kD));
                        if (!(gM > 0.0f))
                            continue;
                        // With four edge probabilities of 0.5, gF and gO of 1, gM of 0.5 and v of
                        // 0.2, u is 0.0625 * 0.1 = 0.00625.
                        float u = (pABC * m_outD.prob(kD)) * (((gF * gM) * gO) * v);
                        if (v > 0.0f && u < lowest)
                            u = lowest;
                        m_edgeA.append(m_outA.edge(kA));
                        m_edgeB.append(m_outB.edge(kB));
                        m_edgeC.append(m_outC.edge(kC));
                        m_edgeD.append(m_outD.edge(kD));
                        m_fwd.append(u);
                        m_parentTuple.append(t);
                        total += u;
                    }
                }
            }
        }
    }

    m_size = m_fwd.size();
    float* fwd = m_fwd.data();
    for (int j = 0; j < m_size; ++j)
        fwd[j] /= total;
    m_sum = total;
}

void TrioBaumLevel::setChildNodeSums(TrioNodeSums& nodeSums)
{
    nodeSums.clear();
    m_childTuple.resize(m_size);
    for (int j = 0; j < m_size; ++j) {
        // Entries that reach the same four child nodes share a tuple number, which ties them to
        // the next level's entries built from it.
        m_childTuple[j] = nodeSums.add(m_dag->childNode(m_marker, m_edgeA.at(j)),
                                       m_dag->childNode(m_marker, m_edgeB.at(j)),
                                       m_dag->childNode(m_marker, m_edgeC.at(j)),
                                       m_dag->childNode(m_marker, m_edgeD.at(j)), m_fwd.at(j));
    }
    m_nChildTuples = nodeSums.size();
}

int TrioBaumLevel::randomEntry(double r) const
{
    return firstEntryReaching(m_fwd, r);
}

int TrioBaumLevel::randomParentEntry(int tuple, double target)
{
    if (!m_groups.isValid())
        m_groups.build(m_childTuple, m_nChildTuples);
    const int j = m_groups.draw(tuple, target, m_fwd);
    return j < 0 ? m_size : j;
}

void TrioBaumLevel::checkIndex(int j) const
{
    // An empty level fails here for every j, including the m_size that randomParentEntry returns
    // when nothing can be drawn.
    if (j < 0 || j >= m_size)
        exitWithError(QStringLiteral("Insufficient valid data exists for phasing in pedigree mode."));
}
