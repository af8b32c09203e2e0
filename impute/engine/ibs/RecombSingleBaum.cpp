/*
 * Draws haplotype pairs for a sample by a forward pass over the levels and a random walk back from
 * the last one. The node sums carry the forward state from each computed level to the next, while
 * m_base and m_cur track which slot of the level store is current. The walk back asks
 * previousLevel for one level at a time, and it either steps down a slot or recomputes a stretch
 * from a checkpoint. Per-draw state (parent nodes, edge probability, mass) links each level to the
 * one sampled before it.
 */
#include "impute/engine/ibs/RecombSingleBaum.h"

#include "impute/engine/graph/Dag.h"
#include "impute/engine/ibs/IbsSets.h"
#include "impute/engine/ibs/RecombBaumLevel.h"
#include "impute/engine/ibs/RecombModelInput.h"
#include "impute/engine/ibs/RecombSampleModel.h"
#include "impute/io/FuzzyGL.h"

#include <cmath>

namespace {
// 2^-31: maps a draw of 0..2147483647 into [0, 1].
constexpr float DrawScale = 4.656612873077393e-10f;

// C slots cover C + (C-1) + ... + 1 levels, because each wrap of nextSlot freezes one more slot as
// a checkpoint. For 100 levels the formula gives int(14.15) + 2 = 16 slots, enough for 136 levels.
int storedLevelCount(int nLevels, bool lowmem)
{
    if (!lowmem)
        return nLevels;
    return int(std::sqrt(8.0 * nLevels + 1.0) * 0.5) + 2;
}
}

RecombSingleBaum::RecombSingleBaum(const RecombModelInput& modelInput, int seed, int nSamplings, bool lowmem)
    : m_modelInput(modelInput), m_dag(modelInput.ibs().dag()), m_ibsSets(modelInput.ibs()),
      m_gl(modelInput.view()), m_nLevels(modelInput.view().nMarkers()), m_nSamplings(qMax(0, nSamplings)),
      m_random(unsigned(seed)), m_lowmem(lowmem),
      m_checkpointCount(storedLevelCount(modelInput.ibs().dag().nLevels(), lowmem)), m_keepAllLevels(lowmem)
{
    for (int d = 0; d < m_nSamplings; ++d) {
        m_node1.append(0);
        m_node2.append(0);
        m_edgeProb.append(0.0f);
        m_mass.append(0.0f);
        QList<int> zeros;
        zeros.reserve(m_nLevels);
        // Filled up front because the traceback writes alleles by marker index from the last
        // marker down. Each sample overwrites every marker, so the lists need no reset between
        // samples.
        for (int m = 0; m < m_nLevels; ++m)
            zeros.append(0);
        m_alleles1.append(zeros);
        m_alleles2.append(zeros);
    }
    resizeStore(m_checkpointCount);
    m_nodeSums.setNodeCount(m_dag.maxNodes());
}

RecombSingleBaum::~RecombSingleBaum() = default;

float RecombSingleBaum::nextDraw()
{
    return float(m_random.next()) * DrawScale;
}

QList<HapPair> RecombSingleBaum::sample(int sample)
{
    // A graph without levels leaves nothing to sample.
    if (m_nLevels == 0 || m_dag.nLevels() == 0 || m_nSamplings == 0)
        return QList<HapPair>();
    Q_ASSERT(m_dag.nLevels() == m_nLevels);
    RecombSampleModel model(m_ibsSets, sample);
    if (m_keepAllLevels)
        resizeStore(m_nLevels);
    // The failed pass took no random draws, so starting again with the checkpoint store leaves the
    // draw sequence unchanged.
    if (!forwardPass(sample, model)) {
        m_keepAllLevels = false;
        resizeStore(m_checkpointCount);
        forwardPass(sample, model);
    }
    sampleLastLevel(*m_levels.at(m_cur));
    // Runs exactly once for each level below the last; another call would move m_base below slot
    // 0.
    for (int i = 1; i < m_nLevels; ++i)
        samplePreviousLevel(previousLevel(sample, model));
    clearLevels();
    return hapPairs(sample);
}

// Past the end of the store, writing resumes one slot above the previous base, which leaves the
// slot below as a checkpoint. With 4 slots, levels 0-3 fill slots 0-3, levels 4-6 fill slots 1-3,
// levels 7-8 fill slots 2-3 and level 9 takes slot 3.
void RecombSingleBaum::nextSlot()
{
    ++m_cur;
    if (m_cur == int(m_levels.size())) {
        ++m_base;
        m_cur = m_base;
    }
}

void RecombSingleBaum::resizeStore(int nLevels)
{
    while (int(m_levels.size()) > nLevels)
        m_levels.pop_back();
    while (int(m_levels.size()) < nLevels)
        m_levels.emplace_back(new RecombBaumLevel(m_modelInput));
}

bool RecombSingleBaum::forwardPass(int sample, RecombSampleModel& model)
{
    m_nodeSums.clear();
    // All mass starts on node pair (0, 0), the parents of level 0.
    m_nodeSums.add(0, 0, 1.0f);
    m_base = -1;
    // Placed on the last slot so that the first nextSlot wraps to slot 0 with base 0.
    m_cur = int(m_levels.size()) - 1;
    const bool budgeted = m_lowmem && int(m_levels.size()) > m_checkpointCount;
    size_t stored = 0;
    for (int m = 0; m < m_nLevels; ++m) {
        nextSlot();
        m_levels.at(m_cur)->computeLevel(m, sample, m_nodeSums, model);
        if (budgeted) {
            stored += m_levels.at(m_cur)->storageBytes();
            if (stored > LowMemoryStoreBudget)
                return false;
        }
    }
    return true;
}

// While slots above the base remain, the wanted level is still stored. Otherwise the next
// checkpoint down restores the node sums, and the levels after it are recomputed up to the end of
// the store. With 4 slots, leaving level 9 in slot 3 goes to level 7 in slot 2 and recomputes
// level 8 into slot 3.
RecombBaumLevel& RecombSingleBaum::previousLevel(int sample, RecombSampleModel& model)
{
    if (m_cur != m_base) {
        --m_cur;
        return *m_levels.at(m_cur);
    }
    --m_base;
    m_cur = m_base;
    const RecombBaumLevel& checkpoint = *m_levels.at(m_cur);
    checkpoint.setChildNodeSums(m_nodeSums);
    int m = checkpoint.marker();
    const int C = int(m_levels.size());
    for (int k = 0, n = C - m_base - 1; k < n; ++k) {
        nextSlot();
        m_levels.at(m_cur)->computeLevel(++m, sample, m_nodeSums, model);
    }
    return *m_levels.at(m_cur);
}

void RecombSingleBaum::sampleLastLevel(const RecombBaumLevel& level)
{
    for (int d = 0; d < m_nSamplings; ++d) {
        const float u = nextDraw();
        setDraw(level, d, level.randomEntry(u));
    }
}

void RecombSingleBaum::samplePreviousLevel(const RecombBaumLevel& level)
{
    for (int d = 0; d < m_nSamplings; ++d)
        setDraw(level, d, randomPreviousEntry(level, d));
}

void RecombSingleBaum::setDraw(const RecombBaumLevel& level, int d, int j)
{
    const int m = level.marker();
    const int e1 = level.edge1(j);
    const int e2 = level.edge2(j);
    const int a1 = m_dag.symbol(m, e1);
    const int a2 = m_dag.symbol(m, e2);
    m_node1[d] = m_dag.parentNode(m, e1);
    m_node2[d] = m_dag.parentNode(m, e2);
    m_edgeProb[d] = m_dag.edgeProb(m, e1) * m_dag.edgeProb(m, e2);
    // Undoes the level's scaling and takes the emission out again, giving the total against which
    // randomPreviousEntry scales its draw.
    m_mass[d] = (level.fwd(j) * level.sum()) / level.emission(j);
    m_alleles1[d][m] = a1;
    m_alleles2[d][m] = a2;
}

// Picks an entry by running sum over transition weight times forward value. A haplotype whose edge
// ends at the drawn parent node may stay or switch, and any other can have arrived only by a
// switch. With r 0.1, E 0.01, q1 0.5 and q2 0.25, an entry matching both gets 0.0648 + 0.0018 +
// 0.0036 + 0.0001 = 0.0703, one matching neither 0.0001.
int RecombSingleBaum::randomPreviousEntry(const RecombBaumLevel& level, int d)
{
    // The d-th fields still describe level m + 1 here; setDraw replaces them only after this
    // method returns.
    const int m = level.marker();
    const int x = m_node1.at(d);
    const int y = m_node2.at(d);
    const float q1 = m_dag.parentProb(m + 1, x);
    const float q2 = m_dag.parentProb(m + 1, y);
    const float r = m_modelInput.recomb().at(m + 1);
    const float E = m_edgeProb.at(d);
    const float stay = 1.0f - r;
    const float t = nextDraw() * m_mass.at(d);
    float s = 0.0f;
    for (int k = 0; k < level.size(); ++k) {
        const bool same1 = m_dag.childNode(m, level.edge1(k)) == x;
        const bool same2 = m_dag.childNode(m, level.edge2(k)) == y;
        float w = 0.0f;
        if (same1 && same2)
            w = E * stay * stay / (q1 * q2);
        if (same1)
            w = w + E * r * stay / q1;
        if (same2)
            w = w + E * r * stay / q2;
        w = w + E * r * r;
        s += w * level.fwd(k);
        if (s >= t)
            return k;
    }
    // Rounding can leave the full sum just under t, and then the last entry is taken.
    return qMax(0, level.size() - 1);
}

void RecombSingleBaum::clearLevels()
{
    for (const std::unique_ptr<RecombBaumLevel>& level : m_levels)
        level->clear();
}

QList<HapPair> RecombSingleBaum::hapPairs(int sample) const
{
    QList<HapPair> pairs;
    pairs.reserve(m_nSamplings);
    const MarkerList markers = m_gl.markers();
    for (int d = 0; d < m_nSamplings; ++d)
        pairs.append(HapPair(markers, m_gl.samples(), sample, m_alleles1.at(d), m_alleles2.at(d)));
    return pairs;
}
