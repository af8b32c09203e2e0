#include "impute/engine/graph/DagBuildLevel.h"

#include <algorithm>

namespace {

// Shrinks a vector and releases its spare capacity.
template <typename T>
void shrink(QVector<T>& v, int size)
{
    v.resize(size);
    v.squeeze();
}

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

}  // namespace

void DagBuildLevel::allocate(int nAllelesOfMarker, int nParents)
{
    // A level has at most one edge per haplotype and per parent and allele.
    nAlleles = nAllelesOfMarker;
    const int maxEdges = int(std::min<qint64>(capacity, qint64(nParents) * nAlleles));
    m_nParents = nParents;
    m_childEdges.assign(size_t(nAlleles) * size_t(nParents), -1);
    firstInEdge.fill(-1, maxEdges);
    nextInEdge.fill(-1, maxEdges);
    edgeParent.fill(-1, maxEdges);
    edgeChild.fill(-1, maxEdges);
    edgeSymbol.fill(-1, maxEdges);
    edgeWeight.fill(0.0f, maxEdges);
    firstHap.fill(-1, maxEdges);
    nextHap.fill(-1, capacity);
}

DagBuildLevel::DagBuildLevel(const HapPairs& pairs, const QVector<float>& weights)
    : markerIndex(0), capacity(2 * pairs.nPairs()), hapWeights(weights)
{
    allocate(pairs.markers().marker(0).nAlleles(), 1);
    int nEdgesSoFar = 0;
    for (int h = 0; h < capacity; ++h) {
        const int a = pairs.allele(0, h);
        const float w = hapWeights.at(h);
        int& slot = childEdge(a, 0);
        if (slot == -1) {
            addEdge(0, a, nEdgesSoFar, h, w);
            ++nEdgesSoFar;
        } else {
            edgeWeight[slot] += w;
            const int c = edgeChild[slot];
            nextHap[h] = firstHap[c];
            firstHap[c] = h;
        }
    }
    trim(1, nEdgesSoFar);
}

DagBuildLevel::DagBuildLevel(const HapPairs& pairs, DagBuildLevel* predecessor)
    : prev(predecessor), markerIndex(predecessor->markerIndex + 1),
      capacity(predecessor->capacity), hapWeights(predecessor->hapWeights)
{
    allocate(pairs.markers().marker(markerIndex).nAlleles(), predecessor->nEdges());
    int* edgeOf = m_childEdges.data();
    const size_t rowLength = size_t(m_nParents);
    int* parentOfEdge = edgeParent.data();
    int* childOfEdge = edgeChild.data();
    float* weightOfEdge = edgeWeight.data();
    int* first = firstHap.data();
    int* nextOf = nextHap.data();
    const int* predFirst = predecessor->firstHap.constData();
    const int* predNext = predecessor->nextHap.constData();
    const float* w = hapWeights.constData();

    int nEdgesSoFar = 0;
    const int nPredNodes = predecessor->nEdges();
    for (int c = 0; c < nPredNodes; ++c) {
        for (int h = predFirst[c]; h != -1; h = predNext[h]) {
            const int a = pairs.allele(markerIndex, h);
            int& e = edgeOf[size_t(a) * rowLength + size_t(c)];
            if (e == -1) {
                const int i = nEdgesSoFar++;
                e = i;
                firstInEdge[i] = i;
                parentOfEdge[i] = c;
                childOfEdge[i] = i;
                edgeSymbol[i] = a;
                weightOfEdge[i] = w[h];
                first[i] = h;
            } else {
                weightOfEdge[e] += w[h];
                const int child = childOfEdge[e];
                nextOf[h] = first[child];
                first[child] = h;
            }
        }
    }
    trim(nPredNodes, nEdgesSoFar);
    predecessor->dropHaplotypeLists();
}

void DagBuildLevel::addEdge(int parent, int symbol, int edge, int hap, float weight)
{
    childEdge(symbol, parent) = edge;
    firstInEdge[edge] = edge;
    edgeParent[edge] = parent;
    edgeChild[edge] = edge;
    edgeSymbol[edge] = symbol;
    edgeWeight[edge] = weight;
    firstHap[edge] = hap;
}

void DagBuildLevel::trim(int nParents, int nEdgesKept)
{
    if (nParents != m_nParents) {
        // Rows are symbol-major: keep the first nParents entries of each.
        std::vector<int> kept(size_t(nAlleles) * size_t(nParents));
        for (int s = 0; s < nAlleles; ++s)
            std::copy_n(m_childEdges.begin() + std::ptrdiff_t(rowStart(s)), nParents,
                        kept.begin() + std::ptrdiff_t(size_t(s) * size_t(nParents)));
        m_childEdges.swap(kept);
        m_nParents = nParents;
    }
    shrink(firstInEdge, nEdgesKept);
    shrink(nextInEdge, nEdgesKept);
    shrink(edgeParent, nEdgesKept);
    shrink(edgeChild, nEdgesKept);
    shrink(edgeSymbol, nEdgesKept);
    shrink(edgeWeight, nEdgesKept);
}

void DagBuildLevel::dropHaplotypeLists()
{
    firstHap = QVector<int>();
    nextHap = QVector<int>();
}

float DagBuildLevel::parentWeight(int p) const
{
    float sum = 0.0f;
    for (int s = 0; s < nAlleles; ++s) {
        const int e = childEdge(s, p);
        if (e != -1)
            sum += edgeWeight.at(e);
    }
    return sum;
}

int DagBuildLevel::nOutEdges(int p) const
{
    int count = 0;
    for (int s = 0; s < nAlleles; ++s)
        count += childEdge(s, p) != -1;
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
    for (int e = 0; e < n; ++e) {
        if (edgeParent.at(e) == -1)
            continue;
        parents.append(edgeParent.at(e));
        children.append(edgeChild.at(e));
        symbols.append(edgeSymbol.at(e));
        weights.append(edgeWeight.at(e));
    }
    return DagLevel(denseRanks(parents), denseRanks(children), symbols, weights);
}

void DagBuildLevel::mergeChildNodes(int survivor, int merged)
{
    int e = firstInEdge.at(merged);
    if (e == -1)
        return;
    int last = e;
    for (; e != -1; e = nextInEdge.at(e)) {
        edgeChild[e] = survivor;
        last = e;
    }
    nextInEdge[last] = firstInEdge.at(survivor);
    firstInEdge[survivor] = firstInEdge.at(merged);
    firstInEdge[merged] = -1;
}

DagBuildLevel* DagBuildLevel::mergeStep(DagBuildLevel* top)
{
    if (cursorSymbol >= nAlleles)
        return this == top ? nullptr : prev;
    const int sym = cursorSymbol;
    const int e2 = childEdge(sym, cursorNode2);
    if (e2 == -1) {
        ++cursorSymbol;
        return this;
    }
    const int e1 = childEdge(sym, cursorNode1);
    if (e1 == -1) {
        reparentEdge(e2, cursorNode1);
        ++cursorSymbol;
        return this;
    }
    const int c1 = edgeChild.at(e1);
    const int c2 = edgeChild.at(e2);
    mergeEdges(e1, e2);
    if (!next) {
        ++cursorSymbol;
        return this;
    }
    // Coming back, this symbol has no edge from node 2 any more and advances.
    next->cursorSymbol = 0;
    next->cursorNode1 = c1;
    next->cursorNode2 = c2;
    return next;
}

void DagBuildLevel::reparentEdge(int edge, int newParent)
{
    const int sym = edgeSymbol.at(edge);
    childEdge(sym, edgeParent.at(edge)) = -1;
    childEdge(sym, newParent) = edge;
    edgeParent[edge] = newParent;
}

void DagBuildLevel::mergeEdges(int keptEdge, int removedEdge)
{
    edgeWeight[keptEdge] += edgeWeight.at(removedEdge);
    const int keptChild = edgeChild.at(keptEdge);
    const int removedChild = edgeChild.at(removedEdge);
    if (isTail())
        mergeHaplotypeLists(keptChild, removedChild);
    childEdge(edgeSymbol.at(removedEdge), edgeParent.at(removedEdge)) = -1;
    firstInEdge[removedChild] = -1;
    edgeWeight[removedEdge] = 0.0f;
    edgeParent[removedEdge] = -1;
    edgeChild[removedEdge] = -1;
    edgeSymbol[removedEdge] = -1;
}

void DagBuildLevel::mergeHaplotypeLists(int keptNode, int removedNode)
{
    int h = firstHap.at(removedNode);
    if (h == -1)
        return;
    while (nextHap.at(h) != -1)
        h = nextHap.at(h);
    nextHap[h] = firstHap.at(keptNode);
    firstHap[keptNode] = firstHap.at(removedNode);
    firstHap[removedNode] = -1;
}
