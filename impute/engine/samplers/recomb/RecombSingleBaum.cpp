#include "impute/engine/samplers/recomb/RecombSingleBaum.h"

#include "impute/engine/graph/ImmutableDag.h"
#include "impute/engine/ibs/IbsSets.h"
#include "impute/engine/samplers/recomb/RecombBaumLevel.h"
#include "impute/engine/samplers/recomb/RecombChildNodes.h"
#include "impute/engine/samplers/recomb/RecombModelInput.h"
#include "impute/engine/samplers/recomb/RecombSampleModel.h"
#include "impute/io/model/FuzzyGL.h"
#include "impute/io/model/PackedBits.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {
// 2^-31: maps a draw of 0..2147483647 into [0, 1].
constexpr float DrawScale = 4.656612873077393e-10f;
}

RecombSingleBaum::RecombSingleBaum(const RecombModelInput& modelInput, int seed, int nSamplings, bool lowmem,
                                   size_t storeBudget, std::shared_ptr<RecombEntryPool> pool)
    : m_modelInput(modelInput), m_dag(modelInput.ibs().dag()), m_ibsSets(modelInput.ibs()),
      m_gl(modelInput.view()), m_nLevels(modelInput.view().nMarkers()), m_nSamplings(qMax(0, nSamplings)),
      m_random(unsigned(seed)), m_slots(modelInput.ibs().dag().nLevels(), lowmem, storeBudget),
      m_mayTry(m_slots.isBudgeted()), m_storeBudget(storeBudget),
      m_node1(size_t(m_nSamplings), 0), m_node2(size_t(m_nSamplings), 0),
      m_edgeProb(size_t(m_nSamplings), 0.0f), m_mass(size_t(m_nSamplings), 0.0f),
      m_pool(pool ? std::move(pool) : std::make_shared<RecombEntryPool>(m_dag.maxEdges() > 65536)),
      m_store(m_pool),
      m_tables(modelInput.ibs().dag(), modelInput.view()), m_model(modelInput.ibs())
{
    m_markers = m_gl.markers();
    m_nBits = m_markers.haplotypeBitOffsets()[m_markers.nMarkers()];
    m_rowBytes = (size_t(m_nBits) + 7) / 8;
    m_alleles1.assign(size_t(m_nSamplings) * m_rowBytes, 0);
    m_alleles2.assign(size_t(m_nSamplings) * m_rowBytes, 0);
    // The store grows to every level at the first sample, if the budget allows.
    resizeStore();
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
    RecombSampleModel& model = m_model;
    const bool triesEveryLevel = startTry();
    resizeStore();
    // Levels recomputed from checkpoints take their candidates back.
    model.keepCandidates(triesEveryLevel || !keepsEveryLevel());
    model.setSample(sample);
    bool outgrown = false;
    if (!forwardPass(sample, model)) {
        outgrown = true;
        m_slots.dropToCheckpoints();
        resizeStore();
        forwardPass(sample, model);
    }
    m_keptEveryLevel = keepsEveryLevel();
    sampleLastLevel(*m_levels.at(size_t(m_current)));
    for (int i = 1; i < m_nLevels; ++i)
        samplePreviousLevel(previousLevel(sample, model));
    clearLevels();
    if (triesEveryLevel)
        m_pool->finishTry(outgrown);
    return hapPairs(sample);
}

bool RecombSingleBaum::startTry()
{
    if (!m_mayTry)
        return false;
    const RecombEntryPool::Turn turn = m_pool->startTry();
    if (turn == RecombEntryPool::Turn::Try) {
        m_slots.keepEveryLevel();
        return true;
    }
    m_slots.dropToCheckpoints();
    m_mayTry = turn == RecombEntryPool::Turn::Wait;
    return false;
}

void RecombSingleBaum::resizeStore()
{
    if (!keepsEveryLevel()) {
        // Slots are made as the passes need them; the levels of a pass
        // that kept every level go at once.
        if (int(m_levels.size()) >= m_nLevels) {
            m_levels.clear();
            m_levels.shrink_to_fit();
        }
        m_store.keepSlots();
        return;
    }
    while (m_levels.size() < size_t(m_nLevels))
        m_levels.emplace_back(new RecombBaumLevel(m_modelInput));
    // The store of every level holds what the budget leaves after the
    // levels themselves.
    const size_t levelBytes = m_levels.size() * sizeof(RecombBaumLevel);
    if (!m_slots.isBudgeted())
        m_store.keepEveryLevel(SIZE_MAX);
    else
        m_store.keepEveryLevel(m_storeBudget > levelBytes ? m_storeBudget - levelBytes : 0);
}

RecombLevelStore& RecombSingleBaum::storeForSlot(int slot)
{
    m_store.startLevel(slot);
    return m_store;
}

void RecombSingleBaum::computeLevel(int slot, int m, int sample, RecombSampleModel& model)
{
    while (m_levels.size() <= size_t(slot))
        m_levels.emplace_back(new RecombBaumLevel(m_modelInput));
    m_levels[size_t(slot)]->computeLevel(m, sample, m_nodeSums, model, m_tables, storeForSlot(slot));
}

bool RecombSingleBaum::forwardPass(int sample, RecombSampleModel& model)
{
    m_nodeSums.startAt(0, 0, 1.0f);
    m_store.clear();
    m_checkpoints = 0;
    m_current = -1;
    const bool everyLevel = keepsEveryLevel();
    const double stretchLevels = std::sqrt(double(m_nLevels));
    const size_t entryBytes = m_store.entryBytes();
    double passBytes = 0.0;
    double stretchBytes = 0.0;
    for (int m = 0; m < m_nLevels; ++m) {
        const bool checkpoint = m == 0 || (!everyLevel && stretchBytes >= stretchLevels * passBytes / m);
        if (checkpoint) {
            m_current = m_checkpoints++;
            stretchBytes = 0.0;
        } else {
            ++m_current;
        }
        computeLevel(m_current, m, sample, model);
        if (m_store.isFull())
            return false;
        const double bytes =
            double(sizeof(RecombBaumLevel) + size_t(m_levels[size_t(m_current)]->size()) * entryBytes);
        passBytes += bytes;
        if (!checkpoint)
            stretchBytes += bytes;
        // A try at every level that, judged early, would take twice the
        // budget gives up at once rather than fill the budget for nothing.
        if (m_slots.isBudgeted() && m + 1 == m_slots.judgedAfter()
            && passBytes * m_nLevels / (m + 1) > 2.0 * double(m_storeBudget))
            return false;
    }
    return true;
}

// The level before the one at hand: the slot before, or, at a checkpoint,
// the end of the stretch after the checkpoint before, recomputed into the
// slots that follow that checkpoint.
RecombBaumLevel& RecombSingleBaum::previousLevel(int sample, RecombSampleModel& model)
{
    if (m_current >= m_checkpoints)
        return *m_levels.at(size_t(--m_current));
    const int end = m_levels.at(size_t(m_current))->marker();
    m_current = --m_checkpoints - 1;
    const RecombBaumLevel& checkpoint = *m_levels.at(size_t(m_current));
    checkpoint.setChildNodeSums(m_nodeSums);
    for (int m = checkpoint.marker() + 1; m < end; ++m)
        computeLevel(++m_current, m, sample, model);
    return *m_levels.at(size_t(m_current));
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
    m_walks.resize(size_t(m_nSamplings));
    m_found.resize(size_t(m_nSamplings));
    for (int d = 0; d < m_nSamplings; ++d)
        m_walks[size_t(d)] = drawWalk(level, d);
    for (int d = 0; d < m_nSamplings; d += 4)
        randomPreviousEntries(level, m_walks.data() + d, std::min(4, m_nSamplings - d), m_found.data() + d);
    for (int d = 0; d < m_nSamplings; ++d)
        setDraw(level, d, m_found[size_t(d)]);
}

void RecombSingleBaum::setDraw(const RecombBaumLevel& level, int d, int j)
{
    const int m = level.marker();
    const int e1 = level.edge1(j);
    const int e2 = level.edge2(j);
    const DagLevel& dagLevel = m_dag.dagLevel(m);
    const int a1 = dagLevel.symbol(e1);
    const int a2 = dagLevel.symbol(e2);
    m_node1[size_t(d)] = dagLevel.parentNode(e1);
    m_node2[size_t(d)] = dagLevel.parentNode(e2);
    m_edgeProb[size_t(d)] = (dagLevel.edgeWeight(e1) / dagLevel.total()) * (dagLevel.edgeWeight(e2) / dagLevel.total());
    m_mass[size_t(d)] = (level.fwd(j) * level.sum()) / level.emission(j);
    // Every level of every draw is written each sample, so the rows need
    // no clearing between samples.
    const int* offsets = m_markers.haplotypeBitOffsets();
    const int width = offsets[m + 1] - offsets[m];
    writeBitField(m_alleles1.data() + size_t(d) * m_rowBytes, offsets[m], width, a1);
    writeBitField(m_alleles2.data() + size_t(d) * m_rowBytes, offsets[m], width, a2);
}

// Every entry of the level leads into the drawn pair (each haplotype may
// switch), so the walk visits entries in order until the running sum
// reaches the target. The weight of an entry depends only on whether its
// child nodes meet the drawn pair's parent nodes, so the four possible
// weights are formed once per draw, summed in the order of the full
// expression, and the walk reads the entries' edges, their child nodes and
// the values.
RecombSingleBaum::DrawWalk RecombSingleBaum::drawWalk(const RecombBaumLevel& level, int d)
{
    const int m = level.marker();
    DrawWalk walk;
    walk.node1 = m_node1[size_t(d)];
    walk.node2 = m_node2[size_t(d)];
    const DagLevel& next = m_dag.dagLevel(m + 1);
    const float q1 = next.nodeWeight(walk.node1) / next.total();
    const float q2 = next.nodeWeight(walk.node2) / next.total();
    const float r = m_modelInput.recomb().at(m + 1);
    const float E = m_edgeProb[size_t(d)];
    const float stay = 1.0f - r;
    walk.target = nextDraw() * m_mass[size_t(d)];
    const float both = E * stay * stay / (q1 * q2);
    const float only1 = E * r * stay / q1;
    const float only2 = E * r * stay / q2;
    const float neither = E * r * r;
    walk.weight[0] = neither;
    walk.weight[1] = only2 + neither;
    walk.weight[2] = only1 + neither;
    walk.weight[3] = both + only1 + only2 + neither;
    return walk;
}

int RecombSingleBaum::randomPreviousEntry(const RecombBaumLevel& level, const DrawWalk& walk)
{
    const int m = level.marker();
    const float* fwd = level.fwdValues();
    const int n = level.size();
    const int found = visitChildNodes(m_dag, m, [&](auto childOf) {
        return level.visitEdges([&](const auto* edge1, const auto* edge2) {
            float s = 0.0f;
            for (int k = 0; k < n; ++k) {
                const int which =
                    (childOf(edge1[k]) == walk.node1 ? 2 : 0) | (childOf(edge2[k]) == walk.node2 ? 1 : 0);
                s += walk.weight[which] * fwd[k];
                if (s >= walk.target)
                    return k;
            }
            return -1;
        });
    });
    return found >= 0 ? found : qMax(0, n - 1);
}

// The draws of a level walk the same entries, each with its own running
// sum: one walk keeps up to four sums side by side in the lanes of a
// vector, so the entries' child nodes are read once and the additions of
// the draws overlap instead of waiting on each other. Each lane adds
// exactly what its draw's walk alone would, in the same order, and stops
// counting at the same entry.
void RecombSingleBaum::randomPreviousEntries(const RecombBaumLevel& level, const DrawWalk* walks, int nWalks,
                                             int* found)
{
#if defined(__SSE2__)
    alignas(16) int node1[4] = {-1, -1, -1, -1};
    alignas(16) int node2[4] = {-1, -1, -1, -1};
    alignas(16) float target[4] = {};
    alignas(16) float weight[4][4] = {};
    for (int i = 0; i < nWalks; ++i) {
        node1[i] = walks[i].node1;
        node2[i] = walks[i].node2;
        target[i] = walks[i].target;
        for (int w = 0; w < 4; ++w)
            weight[w][i] = walks[i].weight[w];
        found[i] = -1;
    }
    const __m128i x = _mm_load_si128(reinterpret_cast<const __m128i*>(node1));
    const __m128i y = _mm_load_si128(reinterpret_cast<const __m128i*>(node2));
    const __m128 t = _mm_load_ps(target);
    // By which child nodes meet the draw's nodes: neither, the second, the
    // first, both.
    const __m128 weightNone = _mm_load_ps(weight[0]);
    const __m128 weight2 = _mm_load_ps(weight[1]);
    const __m128 weight1 = _mm_load_ps(weight[2]);
    const __m128 weightBoth = _mm_load_ps(weight[3]);
    // Lanes without a draw count as found from the start.
    const int allLanes = 0xf;
    int done = allLanes & ~((1 << nWalks) - 1);
    const int m = level.marker();
    const float* fwd = level.fwdValues();
    const int n = level.size();
    visitChildNodes(m_dag, m, [&](auto childOf) {
        level.visitEdges([&](const auto* edge1, const auto* edge2) {
            __m128 s = _mm_setzero_ps();
            for (int k = 0; k < n; ++k) {
                const __m128 meet1 = _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_set1_epi32(childOf(edge1[k])), x));
                const __m128 meet2 = _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_set1_epi32(childOf(edge2[k])), y));
                const __m128 if1 = _mm_or_ps(_mm_and_ps(meet2, weightBoth), _mm_andnot_ps(meet2, weight1));
                const __m128 if0 = _mm_or_ps(_mm_and_ps(meet2, weight2), _mm_andnot_ps(meet2, weightNone));
                const __m128 w = _mm_or_ps(_mm_and_ps(meet1, if1), _mm_andnot_ps(meet1, if0));
                s = _mm_add_ps(s, _mm_mul_ps(w, _mm_set1_ps(fwd[k])));
                const int reached = _mm_movemask_ps(_mm_cmpge_ps(s, t)) & ~done;
                if (reached) {
                    for (int i = 0; i < nWalks; ++i)
                        if (reached & (1 << i))
                            found[i] = k;
                    done |= reached;
                    if (done == allLanes)
                        return;
                }
            }
        });
    });
    for (int i = 0; i < nWalks; ++i)
        if (found[i] < 0)
            found[i] = qMax(0, n - 1);
#else
    for (int i = 0; i < nWalks; ++i)
        found[i] = randomPreviousEntry(level, walks[i]);
#endif
}

void RecombSingleBaum::clearLevels()
{
    for (const std::unique_ptr<RecombBaumLevel>& level : m_levels)
        level->clear();
    m_store.clear();
}

QList<HapPair> RecombSingleBaum::hapPairs(int sample) const
{
    QList<HapPair> pairs;
    pairs.reserve(m_nSamplings);
    auto haplotype = [&](const std::vector<uchar>& rows, int d) {
        return m_nBits > 0 ? QBitArray::fromBits(
                   reinterpret_cast<const char*>(rows.data() + size_t(d) * m_rowBytes), m_nBits)
                           : QBitArray();
    };
    for (int d = 0; d < m_nSamplings; ++d)
        pairs.append(HapPair::fromBits(m_markers, m_gl.samples(), sample, haplotype(m_alleles1, d),
                                       haplotype(m_alleles2, d)));
    return pairs;
}
