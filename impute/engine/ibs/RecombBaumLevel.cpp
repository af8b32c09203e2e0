#include "impute/engine/ibs/RecombBaumLevel.h"

#include "impute/engine/graph/ImmutableDag.h"
#include "impute/engine/ibs/RecombChildNodes.h"
#include "impute/engine/ibs/IbsSets.h"
#include "impute/engine/ibs/RecombLevelTables.h"
#include "impute/engine/ibs/RecombModelInput.h"
#include "impute/engine/ibs/RecombNodeSums.h"
#include "impute/engine/ibs/RecombSampleModel.h"
#include "impute/io/FuzzyGL.h"

#include <QtGlobal>

#include <algorithm>

namespace {
// Smallest forward value, so that a reachable pair never drops out of the
// traceback through underflow.
constexpr float MinForward = 1.1754943508222875e-36f;
}

RecombBaumLevel::RecombBaumLevel(const RecombModelInput& modelInput)
    : m_modelInput(modelInput), m_dag(modelInput.ibs().dag()), m_gl(modelInput.view())
{
}

void RecombEntries::grow()
{
    const size_t n = std::min(limit, std::max(size_t(1), 2 * fwd.size()));
    if (wide) {
        wide1.resize(n);
        wide2.resize(n);
    } else {
        narrow1.resize(n);
        narrow2.resize(n);
    }
    fwd.resize(n);
}

void RecombBaumLevel::computeLevel(int m, int sample, RecombNodeSums& nodeSums, RecombSampleModel& model,
                                   RecombLevelTables& tables, RecombEntries& store)
{
    m_marker = m;
    m_sample = sample;
    m_size = 0;
    m_sum = 0.0f;
    m_uninformative = false;
    model.setLevel(m);
    tables.reset(m, sample, model.set1(), model.set2());
    collect(nodeSums, model, tables, store);
    // Every candidate has likelihood 0 (possible with an error rate of 0):
    // the marker then says nothing, rather than leaving nothing to draw.
    if (m_size == 0) {
        m_uninformative = true;
        model.setLevel(m);
        collect(nodeSums, model, tables, store);
    }
    setChildNodeSums(nodeSums);
}

// The pair loop runs for every candidate pair of every level of every
// sample: all it reads per pair comes from the level tables, and the
// recombination factors are formed once per level, multiplied in the same
// order as written out in full so that every value stays the same.
void RecombBaumLevel::collect(const RecombNodeSums& nodeSums, RecombSampleModel& model, RecombLevelTables& tables,
                              RecombEntries& store)
{
    m_store = &store;
    m_begin = store.size();
    const float r = m_modelInput.recomb().at(m_marker);
    const float stay = 1.0f - r;
    const float stayStay = stay * stay;
    const float switchStay = r * stay;
    const float switchSwitch = r * r;
    const float T = nodeSums.total();
    float s = 0.0f;
    int e1 = 0;
    int e2 = 0;
    while (model.hasNext()) {
        model.next(e1, e2);
        const RecombLevelTables::Edge& a = tables.edge(e1);
        const RecombLevelTables::Edge& b = tables.edge(e2);
        const float g = m_uninformative ? 1.0f : tables.gl(a.symbol, b.symbol);
        if (!(g > 0.0f))
            continue;
        const float p = a.condProb * b.condProb;
        const float q1 = a.parentProb;
        const float q2 = b.parentProb;
        const float S = nodeSums.value(a.parent, b.parent);
        const float S1 = nodeSums.nodeSum1(a.parent);
        const float S2 = nodeSums.nodeSum2(b.parent);
        float v = g * p
            * (stayStay * S + switchStay * q2 * S1 + switchStay * q1 * S2 + switchSwitch * q1 * q2 * T);
        if (v < MinForward)
            v = MinForward;
        if (!(v > 0.0f))  // NaN
            continue;
        store.append(e1, e2, v);
        s += v;
    }
    m_size = store.size() - m_begin;
    for (auto v = store.fwd.begin() + m_begin, end = store.fwd.begin() + store.size(); v != end; ++v)
        *v /= s;
    m_sum = s;
}

void RecombBaumLevel::setChildNodeSums(RecombNodeSums& nodeSums) const
{
    nodeSums.clear();
    const float* fwd = fwdValues();
    visitChildNodes(m_dag, m_marker, [&](auto childOf) {
        visitEdges([&](const auto* edge1, const auto* edge2) {
            for (int j = 0; j < m_size; ++j)
                nodeSums.add(childOf(edge1[j]), childOf(edge2[j]), fwd[j]);
        });
    });
}

int RecombBaumLevel::randomEntry(float u) const
{
    float s = 0.0f;
    for (int j = 0; j < m_size; ++j) {
        s += fwd(j);
        if (s >= u)
            return j;
    }
    return qMax(0, m_size - 1);
}

float RecombBaumLevel::emission(int j) const
{
    if (m_uninformative)
        return 1.0f;
    const DagLevel& level = m_dag.dagLevel(m_marker);
    return m_gl.gl(m_marker, m_sample, level.symbol(edge1(j)), level.symbol(edge2(j)));
}

void RecombBaumLevel::clear()
{
    m_size = 0;
    m_store = nullptr;
    m_begin = 0;
    m_sum = 0.0f;
}
