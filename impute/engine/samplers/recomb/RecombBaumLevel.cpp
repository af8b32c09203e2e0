#include "impute/engine/samplers/recomb/RecombBaumLevel.h"

#include "impute/engine/graph/ImmutableDag.h"
#include "impute/engine/ibs/IbsSets.h"
#include "impute/engine/samplers/recomb/RecombChildNodes.h"
#include "impute/engine/samplers/recomb/RecombLevelTables.h"
#include "impute/engine/samplers/recomb/RecombModelInput.h"
#include "impute/engine/samplers/recomb/RecombNodeSums.h"
#include "impute/engine/samplers/recomb/RecombSampleModel.h"
#include "impute/io/model/FuzzyGL.h"

#include <QtGlobal>

#include <algorithm>
#include <type_traits>

namespace {
// Smallest forward value, so that a reachable pair never drops out of the
// traceback through underflow.
constexpr float MinForward = 1.1754943508222875e-36f;
}

RecombBaumLevel::RecombBaumLevel(const RecombModelInput& modelInput)
    : m_modelInput(modelInput), m_dag(modelInput.ibs().dag()), m_gl(modelInput.view())
{
}

void RecombBaumLevel::computeLevel(int m, int sample, RecombNodeSums& nodeSums, RecombSampleModel& model,
                                   RecombLevelTables& tables, RecombLevelStore& store)
{
    m_marker = m;
    m_sample = sample;
    m_size = 0;
    m_sum = 0.0f;
    m_uninformative = false;
    model.setLevel(m);
    tables.reset(m, sample, m_modelInput.recomb().at(m), model.set1(), model.set2(), nodeSums);
    collect(nodeSums, model, tables, store);
    // Every candidate has likelihood 0 (possible with an error rate of 0):
    // the marker then says nothing, rather than leaving nothing to draw.
    if (m_size == 0) {
        m_uninformative = true;
        collect(nodeSums, model, tables, store);
    }
    // The entries' edges are among the candidates: their child nodes are
    // taken in per candidate, not per entry.
    tables.takeChildNodes(model.set1(), model.set2(), nodeSums);
    normaliseIntoChildSums(nodeSums, tables.childIndices());
}

// The pair loop runs for every candidate pair of every level of every
// sample. It walks the pairs in the model's order (each pair of set1 x set2,
// then its transpose unless that lies in set1 x set2 too) as a plain double
// loop; all it reads per pair comes from the level tables and one cell of
// the previous level's dense sums, and the values are multiplied in the
// same order as written out in full, so that every value stays the same:
//   g p (ss S + rs q2 S1 + rs q1 S2 + rr q1 q2 T).
// The inner loop reads the candidates of haplotype 2 back to back from the
// tables' partners, with the row's edge held in locals. Its tests stay
// branches: nearly every pair is kept, and a loop that kept pairs by masks
// instead did more work per pair and ran slower.
// The entries go through plain pointers into room made for every pair.
void RecombBaumLevel::collect(const RecombNodeSums& nodeSums, const RecombSampleModel& model,
                              RecombLevelTables& tables, RecombLevelStore& levelStore)
{
    const IndexSet& set1 = model.set1();
    const IndexSet& set2 = model.set2();
    const int n1 = set1.size();
    const int n2 = set2.size();
    const int* members1 = set1.members();
    RecombEntries& store = levelStore.roomFor(size_t(2) * size_t(n1) * size_t(n2));
    m_store = &store;
    m_begin = store.size();
    const float r = m_modelInput.recomb().at(m_marker);
    const float stay = 1.0f - r;
    const float stayStay = stay * stay;
    const float T = nodeSums.total();
    const float* glTable = tables.glTable(m_uninformative);
    const RecombLevelTables::Edge* edges = tables.edges();
    const RecombLevelTables::Partner* partners = tables.partners();
    float s = 0.0f;
    const int end = store.visitArrays([&](auto* out1, auto* out2, float* fwd) {
        using EdgeId = std::remove_pointer_t<decltype(out1)>;
        int at = store.count;
        // An entry's forward value, raised to the floor; kept when positive.
        auto keep = [&](EdgeId id1, EdgeId id2, float v) {
            if (v < MinForward)
                v = MinForward;
            if (v > 0.0f) {
                out1[at] = id1;
                out2[at] = id2;
                fwd[at] = v;
                ++at;
                s += v;
            }
        };
        for (int i1 = 0; i1 < n1; ++i1) {
            const int x = members1[i1];
            const RecombLevelTables::Edge& a = edges[x];
            const bool xIn2 = a.inSet2;
            const float* rowX = nodeSums.row(a.sumIndex);
            const float* glX = glTable + a.glRow;
            const int symbolX = a.symbol;
            const int columnX = a.sumIndex;
            const float condX = a.condProb;
            const float sum1X = a.sum1;
            const float sum2X = a.sum2;
            const float stayX = a.switchStay;
            const float switchX = a.switchSwitch;
            const float parentX = a.parentProb;
            const EdgeId idX = EdgeId(x);
            for (int i2 = 0; i2 < n2; ++i2) {
                const RecombLevelTables::Partner& b = partners[i2];
                const EdgeId idY = EdgeId(b.edge);
                const float p = condX * b.condProb;
                const float g = glX[b.symbol];
                if (g > 0.0f)
                    keep(idX, idY,
                         g * p
                             * (stayStay * rowX[b.sumIndex] + b.switchStay * sum1X
                                + stayX * b.sum2 + switchX * b.parentProb * T));
                // The transpose: (y, x) with the roles of the two edges
                // swapped, unless it lies in set1 x set2 and comes up there.
                if (xIn2 & b.inSet1)
                    continue;
                const float gt = glTable[b.glRow + symbolX];
                if (!(gt > 0.0f))
                    continue;
                keep(idY, idX,
                     gt * p
                         * (stayStay * b.row[columnX] + stayX * b.sum1 + b.switchStay * sum2X
                            + b.switchSwitch * parentX * T));
            }
        }
        return at;
    });
    store.count = end;
    m_size = store.size() - m_begin;
    // Normalised as the child sums take the values in.
    m_sum = s;
}

// From the entries alone, as a checkpoint restarts: the child nodes are
// taken in, then the values are added in entry order, so every sum adds up
// as in the forward pass.
void RecombBaumLevel::setChildNodeSums(RecombNodeSums& nodeSums) const
{
    nodeSums.clear();
    const float* fwd = fwdValues();
    visitChildNodes(m_dag, m_marker, [&](auto childOf) {
        visitEdges([&](const auto* edge1, const auto* edge2) {
            for (int j = 0; j < m_size; ++j) {
                nodeSums.addNode(childOf(edge1[j]));
                nodeSums.addNode(childOf(edge2[j]));
            }
            nodeSums.openSums();
            nodeSums.addEach([&](auto add) {
                for (int j = 0; j < m_size; ++j)
                    add(nodeSums.indexOf(childOf(edge1[j])), nodeSums.indexOf(childOf(edge2[j])), fwd[j]);
            });
        });
    });
}

// One walk over the entries divides each value by the level's scale and
// adds it to the sums, rather than one walk for each.
void RecombBaumLevel::normaliseIntoChildSums(RecombNodeSums& nodeSums, const int* childIndex)
{
    float* fwd = m_store->fwd.data() + m_begin;
    const float s = m_sum;
    visitEdges([&](const auto* edge1, const auto* edge2) {
        nodeSums.addEach([&](auto add) {
            for (int j = 0; j < m_size; ++j) {
                const float x = fwd[j] / s;
                fwd[j] = x;
                add(childIndex[edge1[j]], childIndex[edge2[j]], x);
            }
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
