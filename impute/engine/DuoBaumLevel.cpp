/*
 * Computes one marker's forward values for a parent and offspring pair, over triples of graph
 * edges A, B and C. The parent's genotype is read from A and B and the offspring's from A and C,
 * so A is the haplotype they share. Each level starts from the node triples left by the previous
 * marker and leaves its own for the next, while the random draws pick entries from the stored
 * values.
 */
#include "impute/engine/DuoBaumLevel.h"

#include "impute/engine/Dag.h"
#include "impute/io/ControlLines.h"
#include "impute/io/SplicedGL.h"

// nodeSums is both input and output: setForward must read the previous marker's triples before
// setChildNodeSums clears them.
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
    m_fwd.clear();
    m_parentTuple.clear();
    m_groups.invalidate();
    m_parentGl.reset(m_gl, m, m_parent);
    m_offspringGl.reset(m_gl, m, m_offspring);

    float total = 0.0f;
    for (int t = 0; t < nodeSums.size(); ++t) {
        const float v = nodeSums.entryValue(t);
        m_outA.load(*m_dag, m, nodeSums.entryNode1(t));
        m_outB.load(*m_dag, m, nodeSums.entryNode2(t));
        m_outC.load(*m_dag, m, nodeSums.entryNode3(t));
        for (int kA = 0; kA < m_outA.size(); ++kA) {
            const int aA = m_outA.symbol(kA);
            const float pA = m_outA.prob(kA);
            for (int kB = 0; kB < m_outB.size(); ++kB) {
                const float gP = m_parentGl.gl(aA, m_outB.symbol(kB));
                if (!(gP > 0.0f))
                    continue;
                const float pB = m_outB.prob(kB);
                for (int kC = 0; kC < m_outC.size(); ++kC) {
                    const float gO = m_offspringGl.gl(aA, m_outC.symbol(kC));
                    if (!(gO > 0.0f))
                        continue;
                    float u = ((pA * pB) * m_outC.prob(kC)) * ((gP * gO) * v);
                    // An entry reached from a positive value is kept at or above the floor; one
                    // reached from zero stays zero.
                    if (v > 0.0f && u < lowest)
                        u = lowest;
                    m_edgeA.append(m_outA.edge(kA));
                    m_edgeB.append(m_outB.edge(kB));
                    m_edgeC.append(m_outC.edge(kC));
                    m_fwd.append(u);
                    m_parentTuple.append(t);
                    total += u;
                }
            }
        }
    }

    m_size = m_fwd.size();
    float* fwd = m_fwd.data();
    // Scaling to a sum of one stops the values from shrinking marker after marker; m_sum keeps the
    // total from before. Without entries there is no division.
    for (int j = 0; j < m_size; ++j)
        fwd[j] /= total;
    m_sum = total;
}

void DuoBaumLevel::setChildNodeSums(DuoNodeSums& nodeSums)
{
    nodeSums.clear();
    m_childTuple.resize(m_size);
    for (int j = 0; j < m_size; ++j) {
        m_childTuple[j] = nodeSums.add(m_dag->childNode(m_marker, m_edgeA.at(j)),
                                       m_dag->childNode(m_marker, m_edgeB.at(j)),
                                       m_dag->childNode(m_marker, m_edgeC.at(j)), m_fwd.at(j));
    }
    m_nChildTuples = nodeSums.size();
}

int DuoBaumLevel::randomEntry(double r) const
{
    return firstEntryReaching(m_fwd, r);
}

// The grouping by child triple is built on the first draw after a level is computed. A failed draw
// returns m_size, an index that checkIndex answers by ending the run.
int DuoBaumLevel::randomParentEntry(int tuple, double target)
{
    if (!m_groups.isValid())
        m_groups.build(m_childTuple, m_nChildTuples);
    const int j = m_groups.draw(tuple, target, m_fwd);
    return j < 0 ? m_size : j;
}

void DuoBaumLevel::checkIndex(int j) const
{
    if (j < 0 || j >= m_size)
        exitWithError(QStringLiteral("Insufficient valid data exists for phasing in pedigree mode."));
}
