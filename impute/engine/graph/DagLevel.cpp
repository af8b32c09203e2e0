/*
 * Packs a level's edges into one block of storage and answers queries by arithmetic on offsets
 * into it. The constructor finds the node counts and the index width, takes room from the arena or
 * a block of its own, and sets the pointers before fill writes through them. Nothing is written
 * after that, so copies can share the block. Finding a node's out-edges takes a lookup in the
 * offsets, while finding its in-edges takes a scan of the level.
 */
#include "impute/engine/graph/DagLevel.h"

#include <algorithm>
#include <vector>

namespace {

int largest(const int* values, int n)
{
    int result = -1;
    for (int i = 0; i < n; ++i)
        result = std::max(result, values[i]);
    return result;
}

}  // namespace

DagLevel::DagLevel(const QVector<int>& parents, const QVector<int>& children,
                   const QVector<int>& symbols, const QVector<float>& edgeWeights)
    : DagLevel(parents.constData(), children.constData(), symbols.constData(),
               edgeWeights.constData(), parents.size(), nullptr)
{
}

DagLevel::DagLevel(const int* parents, const int* children, const int* symbols,
                   const float* edgeWeights, int n, DagLevelArena* arena)
    : m_nEdges(n)
{
    m_nParents = largest(parents, n) + 1;
    m_nChildNodes = n == 0 ? 0 : largest(children, n) + 1;
    // The largest index stored is an edge count, a node or a symbol.
    const int widest = std::max({n, m_nParents - 1, m_nChildNodes - 1, largest(symbols, n)});
    m_wide = widest > narrowLimit;
    const size_t nIndices = 4 * size_t(n) + size_t(m_nParents) + 1;
    // Rounded up to a multiple of 4 so that the floats behind the indices are aligned: 3 edges and
    // 2 parents give 15 indices, 30 bytes in 16 bits, rounded to 32.
    const size_t indexBytes = (nIndices * (m_wide ? 4 : 2) + 3) & ~size_t(3);
    const size_t floatBytes = 2 * size_t(n) * sizeof(float);
    const DagLevelArena::Room room = arena ? arena->allocate(indexBytes + floatBytes)
                                           : DagLevelArena::single(indexBytes + floatBytes);
    m_block = room.block;
    m_indices = room.bytes;
    float* weights = reinterpret_cast<float*>(room.bytes + indexBytes);
    m_weights = weights;
    if (m_wide)
        fill(reinterpret_cast<quint32*>(room.bytes), parents, children, symbols, edgeWeights);
    else
        fill(reinterpret_cast<quint16*>(room.bytes), parents, children, symbols, edgeWeights);
}

template <typename Index>
void DagLevel::fill(Index* indices, const int* parents, const int* children, const int* symbols,
                    const float* edgeWeights)
{
    const size_t n = size_t(m_nEdges);
    Index* outEdges = indices + 2 * n;
    Index* outOffsets = indices + 4 * n;
    for (size_t e = 0; e < n; ++e) {
        indices[e] = Index(parents[e]);
        indices[n + e] = Index(children[e]);
        indices[3 * n + e] = Index(symbols[e]);
    }
    // Out-edges grouped by parent, increasing within each, at the offsets
    // of their runs.
    std::vector<int> next(size_t(m_nParents) + 1, 0);
    for (size_t e = 0; e < n; ++e)
        ++next[size_t(parents[e]) + 1];
    // Counts sit one place up, so the running sum turns them into run starts: parents 0, 1, 0
    // count as 0, 2, 1 and sum to 0, 2, 3.
    for (size_t k = 1; k < next.size(); ++k)
        next[k] += next[k - 1];
    // Copied out before the next loop, which advances each start as it places edges; here it lists
    // edges 0, 2, 1.
    for (size_t k = 0; k < next.size(); ++k)
        outOffsets[k] = Index(next[k]);
    for (size_t e = 0; e < n; ++e)
        outEdges[next[size_t(parents[e])]++] = Index(e);

    float* weights = const_cast<float*>(m_weights);
    float* condEdgeProbs = weights + n;
    std::copy(edgeWeights, edgeWeights + n, weights);
    std::vector<float> nodeWeights(size_t(m_nParents), 0.0f);
    for (size_t e = 0; e < n; ++e)
        nodeWeights[size_t(parents[e])] += edgeWeights[e];
    for (float w : nodeWeights)
        m_total += w;
    // Out-edges of one parent weighing 1 and 3 get 0.25 and 0.75.
    for (size_t e = 0; e < n; ++e)
        condEdgeProbs[e] = edgeWeights[e] / nodeWeights[parents[e]];
}

float DagLevel::nodeWeight(int node) const
{
    // The same additions, in the same order, as the sums made in fill.
    float sum = 0.0f;
    const int end = outOffset(node + 1);
    for (int k = outOffset(node); k < end; ++k)
        sum += m_weights[index(outEdgesAt, k)];
    return sum;
}

// Returns the lowest-numbered match, or -1 when the node has no out-edge with the symbol.
int DagLevel::outEdgeBySymbol(int node, int symbol) const
{
    const int end = outOffset(node + 1);
    for (int k = outOffset(node); k < end; ++k) {
        const int edge = index(outEdgesAt, k);
        if (this->symbol(edge) == symbol)
            return edge;
    }
    return -1;
}

int DagLevel::nInEdges(int node) const
{
    int count = 0;
    for (int e = 0; e < nEdges(); ++e)
        count += childNode(e) == node ? 1 : 0;
    return count;
}

int DagLevel::inEdge(int node, int k) const
{
    // k drops only at edges into the node, since && skips the decrement elsewhere.
    for (int e = 0; e < nEdges(); ++e)
        if (childNode(e) == node && k-- == 0)
            return e;
    Q_ASSERT(false);
    return -1;
}

// The index arrays and then the weights lie back to back from m_indices,
// as the constructor laid them out.
void DagLevel::prefetch(size_t maxBytes) const
{
    if (m_nEdges == 0)
        return;
    // Must match the constructor's size arithmetic, rounding included.
    const size_t nIndices = 4 * size_t(m_nEdges) + size_t(m_nParents) + 1;
    const size_t indexBytes = (nIndices * (m_wide ? 4 : 2) + 3) & ~size_t(3);
    const size_t bytes = indexBytes + 2 * size_t(m_nEdges) * sizeof(float);
    if (bytes > maxBytes)
        return;
    const char* p = static_cast<const char*>(m_indices);
    for (size_t i = 0; i < bytes; i += 64)
        prefetchLine(p + i);
    // The block need not start on a line boundary, so steps of 64 can miss its last line: 100
    // bytes from address 60 touch 60 and 124, but end at 159.
    prefetchLine(p + bytes - 1);
}

// The view holds bare pointers and no share of the block, so a copy of the level must outlive it.
NarrowDagLevel DagLevel::narrow() const
{
    Q_ASSERT(!isWide());
    const quint16* indices = static_cast<const quint16*>(m_indices);
    const size_t n = size_t(m_nEdges);
    return {indices + n,   indices + 3 * n, indices + 4 * n, indices + 2 * n,
            m_weights + n, m_nEdges,        m_nParents};
}
