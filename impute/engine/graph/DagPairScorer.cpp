#include "impute/engine/graph/DagPairScorer.h"

#include "impute/engine/graph/DagBuildLevel.h"

#include <algorithm>
#include <cmath>

DagLookAhead::DagLookAhead(const DagBuildLevel& L)
{
    for (const DagBuildLevel* X = &L; X; X = X->next)
        append(*X);
}

void DagLookAhead::append(const DagBuildLevel& X)
{
    m_levels.push_back({X.childEdgeData(), X.edgeData(), X.nAlleles});
}

void DagLookAhead::dropFirst()
{
    ++m_first;
    // Reclaim the dropped front now and then; the views are small.
    if (m_first >= 256 && 2 * m_first >= m_levels.size()) {
        m_levels.erase(m_levels.begin(), m_levels.begin() + std::ptrdiff_t(m_first));
        m_first = 0;
    }
}

DagPairScorer::DagPairScorer(const DagLookAhead& lookAhead, float scale)
    : m_lookAhead(lookAhead), m_scale(scale)
{
}

bool DagPairScorer::scorePair(int a, int b, float wa, float wb, double inverseSum,
                              DagMergeCandidate* candidate, std::vector<float>* horizon)
{
    const float threshold = float(std::sqrt(inverseSum) * double(m_scale));
    const float d = similarity(a, b, wa, wb, threshold, horizon);
    if (double(d) > 1.4 * double(threshold))
        return false;
    candidate->node1 = a;
    candidate->node2 = b;
    candidate->score = d < threshold ? d : -d;
    return true;
}

float DagPairScorer::similarity(int a, int b, float wa, float wb, float threshold,
                                std::vector<float>* horizon)
{
    // The visit of (L, a, b) itself: both probabilities are 1, so it only
    // stops when the threshold is not positive.
    float max = 0.0f;
    if (0.0f >= threshold)
        return 0.0f;
    // Depth-first over the look-ahead without recursion. The cursor of the
    // level being visited lives in locals (the two nodes' entries of the
    // next symbol's row and the symbols left), those of the levels above it
    // on this scorer's own stack. Most pairs stop within a few visits, so
    // each visit is kept to plain array reads.
    const int lastDepth = m_lookAhead.depth() - 1;
    if (m_stack.size() < size_t(m_lookAhead.depth()))
        m_stack.resize(size_t(m_lookAhead.depth()));
    int depth = 0;
    const DagLookAhead::Level* X = &m_lookAhead.level(0);
    const int* nextX = X->childEdges + size_t(a) * size_t(X->nAlleles);
    const int* nextY = X->childEdges + size_t(b) * size_t(X->nAlleles);
    int symbolsLeft = X->nAlleles;
    qint64 visits = 0;
    while (true) {
        if (symbolsLeft == 0) {
            if (depth == 0)
                break;
            --depth;
            X = &m_lookAhead.level(depth);
            const Cursor& up = m_stack[size_t(depth)];
            nextX = up.nextX;
            nextY = up.nextY;
            symbolsLeft = up.symbolsLeft;
            continue;
        }
        ++visits;
        const int ex = *nextX++;
        const int ey = *nextY++;
        --symbolsLeft;
        if (ex == -1 && ey == -1)
            continue;  // both probabilities 0: pruned
        const float nx = ex == -1 ? 0.0f : X->edges[ex].weight;
        const float ny = ey == -1 ? 0.0f : X->edges[ey].weight;
        const float px = nx / wa;
        const float py = ny / wb;
        const float diff = std::fabs(px - py);
        if (diff >= threshold) {
            m_visits += visits;
            return diff;
        }
        if (max >= px && max >= py)
            continue;
        max = std::max(diff, max);
        if (ex == -1 || ey == -1)
            continue;  // only one path goes on
        if (depth == lastDepth) {
            horizon->push_back(nx + ny);
            continue;
        }
        m_stack[size_t(depth)] = {nextX, nextY, symbolsLeft};
        const int x = X->edges[ex].child;
        const int y = X->edges[ey].child;
        ++depth;
        X = &m_lookAhead.level(depth);
        nextX = X->childEdges + size_t(x) * size_t(X->nAlleles);
        nextY = X->childEdges + size_t(y) * size_t(X->nAlleles);
        symbolsLeft = X->nAlleles;
    }
    m_visits += visits;
    return max;
}
