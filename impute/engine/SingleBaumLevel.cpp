/*
 * Steps one sample's forward values over a marker and later draws entries back from them. The
 * node-pair sums passed in are both input and output: they bring the parent pairs' values and
 * leave holding the child pairs' values, so levels have to be computed in marker order. Going
 * back, the parent tuple of a drawn entry names the group to draw from in the level before.
 */
#include "impute/engine/SingleBaumLevel.h"

#include "impute/engine/Dag.h"
#include "impute/io/ControlLines.h"
#include "impute/io/SplicedGL.h"

void SingleBaumLevel::computeLevel(int marker, int sample, SingleNodeSums& nodeSums)
{
    m_marker = marker;
    m_sample = sample;
    m_size = 0;
    m_sum = 0.0f;
    // Has to come first, because setChildNodeSums clears the parent sums it reads.
    setForward(nodeSums);
    setChildNodeSums(nodeSums);
}

void SingleBaumLevel::setForward(const SingleNodeSums& nodeSums)
{
    const float lowest = forwardFloor();
    const int m = m_marker;
    m_edge1.clear();
    m_edge2.clear();
    m_fwd.clear();
    m_parentTuple.clear();
    m_groups.invalidate();
    m_likelihoods.reset(m_gl, m, m_sample);

    float total = 0.0f;
    for (int t = 0; t < nodeSums.size(); ++t) {
        const int x = nodeSums.entryNode1(t);
        const int y = nodeSums.entryNode2(t);
        const float v = nodeSums.entryValue(t);

        m_out1.load(*m_dag, m, x);
        m_out2.load(*m_dag, m, y);
        for (int k1 = 0; k1 < m_out1.size(); ++k1) {
            const int a1 = m_out1.symbol(k1);
            const float p1 = m_out1.prob(k1);
            for (int k2 = 0; k2 < m_out2.size(); ++k2) {
                const float g = m_likelihoods.gl(a1, m_out2.symbol(k2));
                if (!(g > 0.0f))
                    continue;
                float u = (p1 * m_out2.prob(k2)) * (g * v);
                // An admitted pair whose parent value is positive never falls below the floor; one
                // with a zero parent value stays at zero.
                if (v > 0.0f && u < lowest)
                    u = lowest;
                m_edge1.append(m_out1.edge(k1));
                m_edge2.append(m_out2.edge(k2));
                m_fwd.append(u);
                m_parentTuple.append(t);
                total += u;
            }
        }
    }

    m_size = m_fwd.size();
    float* fwd = m_fwd.data();
    // Products 0.1 and 0.3 give a total of 0.4 and become 0.25 and 0.75; m_sum keeps the 0.4.
    for (int j = 0; j < m_size; ++j)
        fwd[j] /= total;
    m_sum = total;
}

void SingleBaumLevel::setChildNodeSums(SingleNodeSums& nodeSums)
{
    nodeSums.clear();
    m_childTuple.resize(m_size);
    for (int j = 0; j < m_size; ++j) {
        m_childTuple[j] = nodeSums.add(m_dag->childNode(m_marker, m_edge1.at(j)),
                                       m_dag->childNode(m_marker, m_edge2.at(j)), m_fwd.at(j));
    }
    m_nChildTuples = nodeSums.size();
}

int SingleBaumLevel::randomEntry(double r) const
{
    return firstEntryReaching(m_fwd, r);
}

int SingleBaumLevel::randomParentEntry(int tuple, double target)
{
    if (!m_groups.isValid())
        m_groups.build(m_childTuple, m_nChildTuples);
    const int j = m_groups.draw(tuple, target, m_fwd);
    // A negative result becomes m_size, an index checkIndex rejects.
    return j < 0 ? m_size : j;
}

void SingleBaumLevel::checkIndex(int j) const
{
    if (j < 0 || j >= m_size)
        exitWithError(QStringLiteral("Insufficient valid data exists for performing phasing."));
}
