#include "impute/engine/ibs/RecombBaumLevel.h"

#include "impute/engine/graph/Dag.h"
#include "impute/engine/ibs/IbsSets.h"
#include "impute/engine/ibs/RecombModelInput.h"
#include "impute/engine/ibs/RecombNodeSums.h"
#include "impute/engine/ibs/RecombSampleModel.h"
#include "impute/io/FuzzyGL.h"

#include <QtGlobal>

namespace {
// Smallest forward value, so that a reachable pair never drops out of the
// traceback through underflow.
constexpr float MinForward = 1.1754943508222875e-36f;
}

RecombBaumLevel::RecombBaumLevel(const RecombModelInput& modelInput)
    : m_modelInput(modelInput), m_dag(modelInput.ibs().dag()), m_gl(modelInput.view())
{
}

void RecombBaumLevel::computeLevel(int m, int sample, RecombNodeSums& nodeSums, RecombSampleModel& model)
{
    m_marker = m;
    m_sample = sample;
    m_size = 0;
    m_sum = 0.0f;
    setForward(nodeSums, model);
    setChildNodeSums(nodeSums);
}

void RecombBaumLevel::setForward(const RecombNodeSums& nodeSums, RecombSampleModel& model)
{
    m_uninformative = false;
    collect(nodeSums, model);
    // Every candidate has likelihood 0 (possible with an error rate of 0):
    // the marker then says nothing, rather than leaving nothing to draw.
    if (m_size == 0) {
        m_uninformative = true;
        collect(nodeSums, model);
    }
}

void RecombBaumLevel::collect(const RecombNodeSums& nodeSums, RecombSampleModel& model)
{
    m_size = 0;
    m_edge1.clear();
    m_edge2.clear();
    m_fwd.clear();
    model.setLevel(m_marker);
    float s = 0.0f;
    int e1 = 0;
    int e2 = 0;
    while (model.hasNext()) {
        model.next(e1, e2);
        const float v = forwardValue(e1, e2, nodeSums);
        if (v > 0.0f) {
            m_edge1.push_back(e1);
            m_edge2.push_back(e2);
            m_fwd.push_back(v);
            s += v;
        }
    }
    m_size = int(m_fwd.size());
    for (int j = 0; j < m_size; ++j)
        m_fwd[j] /= s;
    m_sum = s;
}

float RecombBaumLevel::forwardValue(int e1, int e2, const RecombNodeSums& nodeSums) const
{
    const int m = m_marker;
    const float g = m_uninformative ? 1.0f : m_gl.gl(m, m_sample, m_dag.symbol(m, e1), m_dag.symbol(m, e2));
    if (!(g > 0.0f))
        return 0.0f;
    const float r = m_modelInput.recomb().at(m);
    const float p = m_dag.condEdgeProb(m, e1) * m_dag.condEdgeProb(m, e2);
    const int x = m_dag.parentNode(m, e1);
    const int y = m_dag.parentNode(m, e2);
    const float q1 = m_dag.parentProb(m, x);
    const float q2 = m_dag.parentProb(m, y);
    const float S = nodeSums.value(x, y);
    const float S1 = nodeSums.nodeSum1(x);
    const float S2 = nodeSums.nodeSum2(y);
    const float T = nodeSums.total();
    const float stay = 1.0f - r;
    const float u = g * p
        * (stay * stay * S + r * stay * q2 * S1 + r * stay * q1 * S2 + r * r * q1 * q2 * T);
    return u < MinForward ? MinForward : u;
}

void RecombBaumLevel::setChildNodeSums(RecombNodeSums& nodeSums) const
{
    nodeSums.clear();
    for (int j = 0; j < m_size; ++j)
        nodeSums.add(m_dag.childNode(m_marker, m_edge1[j]), m_dag.childNode(m_marker, m_edge2[j]), m_fwd[j]);
}

int RecombBaumLevel::randomEntry(float u) const
{
    float s = 0.0f;
    for (int j = 0; j < m_size; ++j) {
        s += m_fwd[j];
        if (s >= u)
            return j;
    }
    return qMax(0, m_size - 1);
}

float RecombBaumLevel::emission(int j) const
{
    if (m_uninformative)
        return 1.0f;
    const int m = m_marker;
    return m_gl.gl(m, m_sample, m_dag.symbol(m, m_edge1[j]), m_dag.symbol(m, m_edge2[j]));
}

void RecombBaumLevel::clear()
{
    m_size = 0;
    m_edge1.clear();
    m_edge2.clear();
    m_fwd.clear();
    m_sum = 0.0f;
}
