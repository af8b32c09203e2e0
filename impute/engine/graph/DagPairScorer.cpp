#include "impute/engine/graph/DagPairScorer.h"

#include "impute/engine/graph/DagBuildLevel.h"

#include <algorithm>
#include <cmath>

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
    // level being visited lives in locals (the two nodes' slots of the next
    // symbol and the symbols left), those of the levels above it on this
    // scorer's own stack. A visit reads only the two slots: an absent edge
    // weighs 0, and an edge's child is the node of the same number.
    const int lastDepth = m_lookAhead.depth() - 1;
    if (m_stack.size() < size_t(m_lookAhead.depth()))
        m_stack.resize(size_t(m_lookAhead.depth()));
    int depth = 0;
    const DagLookAhead::Level* X = &m_lookAhead.level(0);
    const DagBuildLevel::Slot* nextX = X->rows + size_t(a) * size_t(X->nAlleles);
    const DagBuildLevel::Slot* nextY = X->rows + size_t(b) * size_t(X->nAlleles);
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
        const int ex = nextX->edge;
        const int ey = nextY->edge;
        const float nx = nextX->weight;
        const float ny = nextY->weight;
        ++nextX;
        ++nextY;
        --symbolsLeft;
        if (ex == -1 && ey == -1)
            continue;  // both probabilities 0: pruned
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
        const DagLookAhead::Level* below = &m_lookAhead.level(depth + 1);
        // The rows below are cache misses on a long look-ahead: ask for
        // those of the symbols still to come here while this one is walked.
        for (int k = 0; k < symbolsLeft; ++k)
            if (nextX[k].edge != -1 && nextY[k].edge != -1) {
                __builtin_prefetch(below->rows + size_t(nextX[k].edge) * size_t(below->nAlleles));
                __builtin_prefetch(below->rows + size_t(nextY[k].edge) * size_t(below->nAlleles));
            }
        ++depth;
        X = below;
        nextX = X->rows + size_t(ex) * size_t(X->nAlleles);
        nextY = X->rows + size_t(ey) * size_t(X->nAlleles);
        symbolsLeft = X->nAlleles;
    }
    m_visits += visits;
    return max;
}
