#include "impute/engine/graph/DagBuildLevel.h"

#include <algorithm>

namespace {

// Dense ranks of the node numbers that occur, in increasing number order.
QVector<int> denseRanks(const QVector<int>& nodes)
{
    int largest = -1;
    for (int n : nodes)
        largest = std::max(largest, n);
    QVector<int> rank(largest + 1, -1);
    for (int n : nodes)
        rank[n] = 0;
    int next = 0;
    for (int& r : rank)
        if (r == 0)
            r = next++;
    QVector<int> result(nodes.size());
    for (int i = 0; i < nodes.size(); ++i)
        result[i] = rank[nodes[i]];
    return result;
}

template <typename T>
void releaseSpare(std::vector<T>& v)
{
    v.shrink_to_fit();
}

}  // namespace

DagBuildLevel::DagBuildLevel(const HapPairs& pairs, const QVector<float>& weights)
    : markerIndex(0), capacity(2 * pairs.nPairs()), hapWeights(weights)
{
    nAlleles = pairs.markers().marker(0).nAlleles();
    m_nParents = 1;
    m_childEdges.assign(size_t(nAlleles), -1);
    m_nextHap.resize(size_t(capacity));
    for (int h = 0; h < capacity; ++h) {
        const int a = pairs.allele(0, h);
        const float w = hapWeights.at(h);
        const int e = m_childEdges[slot(a, 0)];
        if (e == -1)
            addEdge(0, a, h, w);
        else
            addHapToEdge(e, h, w);
    }
    finish();
}

DagBuildLevel::DagBuildLevel(const HapPairs& pairs, DagBuildLevel* predecessor)
    : prev(predecessor), markerIndex(predecessor->markerIndex + 1),
      capacity(predecessor->capacity), hapWeights(predecessor->hapWeights)
{
    nAlleles = pairs.markers().marker(markerIndex).nAlleles();
    m_nParents = predecessor->nEdges();
    m_childEdges.assign(size_t(m_nParents) * size_t(nAlleles), -1);
    m_nextHap.resize(size_t(capacity));
    // Most nodes continue with a single edge.
    const size_t guess = size_t(m_nParents) + size_t(m_nParents) / 8 + size_t(nAlleles);
    const size_t reserve = std::min(guess, size_t(capacity));
    m_edges.reserve(reserve);
    m_firstInEdge.reserve(reserve);
    m_nextInEdge.reserve(reserve);
    m_firstHap.reserve(reserve);
    m_lastHap.reserve(reserve);

    const float* w = hapWeights.constData();
    const int* predNext = predecessor->m_nextHap.data();
    for (int c = 0; c < m_nParents; ++c) {
        for (int h = predecessor->m_firstHap[size_t(c)]; h != -1; h = predNext[h]) {
            const int a = pairs.allele(markerIndex, h);
            const int e = m_childEdges[slot(a, c)];
            if (e == -1)
                addEdge(c, a, h, w[h]);
            else
                addHapToEdge(e, h, w[h]);
        }
    }
    finish();
    predecessor->dropHaplotypeLists();
}

void DagBuildLevel::addEdge(int parent, int symbol, int hap, float weight)
{
    const int edge = int(m_edges.size());
    m_childEdges[slot(symbol, parent)] = edge;
    m_edges.push_back({parent, edge, symbol, weight});
    m_firstInEdge.push_back(edge);
    m_nextInEdge.push_back(-1);
    m_firstHap.push_back(hap);
    m_lastHap.push_back(hap);
    m_nextHap[size_t(hap)] = -1;
}

void DagBuildLevel::addHapToEdge(int edge, int hap, float weight)
{
    Edge& e = m_edges[size_t(edge)];
    e.weight += weight;
    // A new edge's child is the node of the same number; lists grow at the front.
    m_nextHap[size_t(hap)] = m_firstHap[size_t(e.child)];
    m_firstHap[size_t(e.child)] = hap;
}

void DagBuildLevel::finish()
{
    releaseSpare(m_edges);
    releaseSpare(m_firstInEdge);
    releaseSpare(m_nextInEdge);
}

void DagBuildLevel::dropHaplotypeLists()
{
    std::vector<int>().swap(m_firstHap);
    std::vector<int>().swap(m_lastHap);
    std::vector<int>().swap(m_nextHap);
}

float DagBuildLevel::parentWeight(int p) const
{
    float sum = 0.0f;
    const int* row = m_childEdges.data() + slot(0, p);
    for (int s = 0; s < nAlleles; ++s)
        if (row[s] != -1)
            sum += m_edges[size_t(row[s])].weight;
    return sum;
}

int DagBuildLevel::nOutEdges(int p) const
{
    int count = 0;
    const int* row = m_childEdges.data() + slot(0, p);
    for (int s = 0; s < nAlleles; ++s)
        count += row[s] != -1;
    return count;
}

DagLevel DagBuildLevel::toDagLevel() const
{
    QVector<int> parents, children, symbols;
    QVector<float> weights;
    const int n = nEdges();
    parents.reserve(n);
    children.reserve(n);
    symbols.reserve(n);
    weights.reserve(n);
    // One test per edge keeps the four arrays parallel: a deleted edge has
    // parent -1, whatever its weight.
    for (const Edge& e : m_edges) {
        if (e.parent == -1)
            continue;
        parents.append(e.parent);
        children.append(e.child);
        symbols.append(e.symbol);
        weights.append(e.weight);
    }
    return DagLevel(denseRanks(parents), denseRanks(children), symbols, weights);
}

void DagBuildLevel::mergeChildNodes(int survivor, int merged)
{
    int e = m_firstInEdge[size_t(merged)];
    if (e == -1)
        return;
    int last = e;
    for (; e != -1; e = m_nextInEdge[size_t(e)]) {
        m_edges[size_t(e)].child = survivor;
        last = e;
    }
    m_nextInEdge[size_t(last)] = m_firstInEdge[size_t(survivor)];
    m_firstInEdge[size_t(survivor)] = m_firstInEdge[size_t(merged)];
    m_firstInEdge[size_t(merged)] = -1;
}

void DagBuildLevel::reparentEdge(int edge, int newParent)
{
    Edge& e = m_edges[size_t(edge)];
    m_childEdges[slot(e.symbol, e.parent)] = -1;
    m_childEdges[slot(e.symbol, newParent)] = edge;
    e.parent = newParent;
}

void DagBuildLevel::mergeEdges(int keptEdge, int removedEdge)
{
    Edge& kept = m_edges[size_t(keptEdge)];
    Edge& removed = m_edges[size_t(removedEdge)];
    kept.weight += removed.weight;
    if (isTail())
        mergeHaplotypeLists(kept.child, removed.child);
    m_childEdges[slot(removed.symbol, removed.parent)] = -1;
    m_firstInEdge[size_t(removed.child)] = -1;
    removed = {-1, -1, -1, 0.0f};
}

void DagBuildLevel::mergeHaplotypeLists(int keptNode, int removedNode)
{
    // The removed node's haplotypes come first.
    const int first = m_firstHap[size_t(removedNode)];
    if (first == -1)
        return;
    m_nextHap[size_t(m_lastHap[size_t(removedNode)])] = m_firstHap[size_t(keptNode)];
    if (m_firstHap[size_t(keptNode)] == -1)
        m_lastHap[size_t(keptNode)] = m_lastHap[size_t(removedNode)];
    m_firstHap[size_t(keptNode)] = first;
    m_firstHap[size_t(removedNode)] = -1;
}

void DagSubtreeMerge::run(DagBuildLevel& L, int survivor, int merged)
{
    // Depth first in symbol order. A frame's level, nodes and rows stay in
    // locals while its symbols are walked; a merged edge with a level below
    // pushes the frame of its two children and resumes this one afterwards
    // at the next symbol (the merged symbol has no edge from node 2 now).
    m_stack.clear();
    m_stack.push_back({&L, 0, survivor, merged});
    while (!m_stack.empty()) {
        Frame& frame = m_stack.back();
        DagBuildLevel& X = *frame.level;
        const int nAlleles = X.nAlleles;
        int* row1 = X.m_childEdges.data() + X.slot(0, frame.node1);
        int* row2 = X.m_childEdges.data() + X.slot(0, frame.node2);
        DagBuildLevel::Edge* edges = X.m_edges.data();
        bool descended = false;
        for (int sym = frame.symbol; sym < nAlleles; ++sym) {
            const int e2 = row2[sym];
            if (e2 == -1)
                continue;
            const int e1 = row1[sym];
            if (e1 == -1) {
                // reparentEdge(e2, node1)
                row2[sym] = -1;
                row1[sym] = e2;
                edges[e2].parent = frame.node1;
                continue;
            }
            const int c1 = edges[e1].child;
            const int c2 = edges[e2].child;
            X.mergeEdges(e1, e2);
            if (X.next) {
                frame.symbol = sym + 1;
                m_stack.push_back({X.next, 0, c1, c2});  // frame is not used after this
                descended = true;
                break;
            }
        }
        if (!descended)
            m_stack.pop_back();
    }
}
