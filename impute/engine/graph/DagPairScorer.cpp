#include "impute/engine/graph/DagPairScorer.h"

#include "impute/engine/graph/DagBuildLevel.h"

#include <algorithm>
#include <cmath>

DagLookAhead::DagLookAhead(const DagBuildLevel& L)
{
    for (const DagBuildLevel* X = &L; X; X = X->next)
        m_levels.push_back({X->childEdgeData(), X->edgeChildData(), X->edgeWeightData(),
                            X->nParentNodes(), X->nAlleles});
}

DagPairScorer::DagPairScorer(const DagLookAhead& lookAhead, float scale)
    : m_lookAhead(lookAhead), m_scale(scale), m_stack(size_t(lookAhead.depth()))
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
    int depth = 0;
    const DagLookAhead::Level* X = &m_lookAhead.level(0);
    size_t rowLength = size_t(X->nParents);
    const int* nextX = X->childEdges + a;
    const int* nextY = X->childEdges + b;
    int symbolsLeft = X->nAlleles;
    qint64 visits = 0;
    while (true) {
        if (symbolsLeft == 0) {
            if (depth == 0)
                break;
            --depth;
            X = &m_lookAhead.level(depth);
            rowLength = size_t(X->nParents);
            const Cursor& up = m_stack[size_t(depth)];
            nextX = up.nextX;
            nextY = up.nextY;
            symbolsLeft = up.symbolsLeft;
            continue;
        }
        ++visits;
        const int ex = *nextX;
        const int ey = *nextY;
        nextX += rowLength;
        nextY += rowLength;
        --symbolsLeft;
        if (ex == -1 && ey == -1)
            continue;  // both probabilities 0: pruned
        const float nx = ex == -1 ? 0.0f : X->edgeWeight[ex];
        const float ny = ey == -1 ? 0.0f : X->edgeWeight[ey];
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
        const int x = X->edgeChild[ex];
        const int y = X->edgeChild[ey];
        ++depth;
        X = &m_lookAhead.level(depth);
        rowLength = size_t(X->nParents);
        nextX = X->childEdges + x;
        nextY = X->childEdges + y;
        symbolsLeft = X->nAlleles;
    }
    m_visits += visits;
    return max;
}
