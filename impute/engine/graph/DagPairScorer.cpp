#include "impute/engine/graph/DagPairScorer.h"

#include "impute/engine/graph/DagBuildLevel.h"

#include <algorithm>
#include <cmath>

DagPairScorer::DagPairScorer(const DagLookAhead& lookAhead, float scale)
    : m_lookAhead(lookAhead), m_scale(scale)
{
}

__attribute__((always_inline)) inline DagPairScorer::Side
DagPairScorer::below(const Levels& levels, const Side& s, int depth, int e, float w)
{
    const int next = depth + 1;
    if (s.node == -1) {
        if (next < s.endDepth)
            return s;
        return {s.endNode, next, s.endNode, -1, w};
    }
    return belowNode(levels, depth, e, w);
}

__attribute__((always_inline)) inline DagPairScorer::Side
DagPairScorer::belowNode(const Levels& levels, int depth, int e, float w)
{
    const int next = depth + 1;
    // A node is looked up in the chain ends only when its row, which the
    // visit reads anyway, shows that it passes: most nodes do not, and the
    // lookup is another cache miss.
    const DagLookAhead::Level& X = levels.level[next];
    if (X.nAlleles == 2 && X.chainEnds && next < levels.lastDepth) {
        // A node of one edge: one slot of its row, or a cell of that edge.
        bool passes;
        if (!X.cells) {
            const Slot* row = X.rows + size_t(e) * 2;
            const bool first = row[0].edge != -1;
            passes = first != (row[1].edge != -1) && row[first ? 0 : 1].weight == w;
        } else {
            passes = X.cells[e].code >= 0;  // an edge of the in-weight, w
        }
        if (passes) {
            const DagBuildLevel::ChainEnd end = X.chainEnds[e];
            if (end.levels > 0)
                return {-1, next + end.levels, end.node, end.rep, w};
        }
    }
    return {e, next, e, -1, w};
}

void DagPairScorer::FirstSteps::make(const DagLookAhead& lookAhead, const QVector<int>& nodes)
{
    const DagLookAhead::Level& X = lookAhead.level(0);
    m_nAlleles = X.nAlleles;
    m_indexOfNode.assign(size_t(X.level->nParentNodes()), -1);
    m_steps.resize(size_t(nodes.size()) * size_t(m_nAlleles));
    for (int i = 0; i < nodes.size(); ++i) {
        m_indexOfNode[size_t(nodes.at(i))] = i;
        makeSteps(lookAhead, nodes.at(i), m_steps.data() + size_t(i) * size_t(m_nAlleles));
    }
}

void DagPairScorer::FirstSteps::remake(const DagLookAhead& lookAhead, int n)
{
    const int i = m_indexOfNode[size_t(n)];
    makeSteps(lookAhead, n, m_steps.data() + size_t(i) * size_t(m_nAlleles));
}

void DagPairScorer::FirstSteps::makeSteps(const DagLookAhead& lookAhead, int n, Side* steps) const
{
    // The first level keeps rows. Judgements read these only where they
    // jump along chains, below a first level that is not the tail.
    const Levels levels{&lookAhead.level(0), lookAhead.depth() - 1, lookAhead.alleleBits()};
    Q_ASSERT(levels.level[0].rows);
    const Slot* row = levels.level[0].rows + size_t(n) * size_t(m_nAlleles);
    for (int symbol = 0; symbol < m_nAlleles; ++symbol) {
        const int e = row[symbol].edge;
        const float w = row[symbol].weight;
        const bool goesOn = e != -1 && levels.bits && levels.lastDepth > 0;
        steps[symbol] = goesOn ? belowNode(levels, 0, e, w) : Side{e, 1, e, -1, w};
    }
}

__attribute__((always_inline)) inline const DagBuildLevel::Slot*
DagPairScorer::rowOf(const Levels& levels, const Side& s, int depth, Slot* row)
{
    const DagLookAhead::Level& X = levels.level[depth];
    if (s.node != -1)
        return X.row(s.node, s.weight, row);
    // Inside a chain the level has two alleles and the node one edge; its
    // child is found from the chain, so the edge number is only a mark.
    const int allele = levels.bits->bit(s.rep, X.markerIndex);
    row[allele] = {0, s.weight};
    row[1 - allele] = {-1, 0.0f};
    return row;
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
    //
    // Most visits of a long look-ahead are of two nodes that each go on by
    // one edge of the weight they came in with, on the same allele: the
    // visit changes nothing, and neither do those below it until one of the
    // chains ends or their alleles differ. Such pairs jump there at once
    // (when the chain ends are kept); a chain's inner nodes are then read
    // from the allele bits.
    const DagAlleleBits* bits = m_lookAhead.alleleBits();
    const int lastDepth = m_lookAhead.depth() - 1;
    const int baseMarker = m_lookAhead.level(0).markerIndex;
    if (m_stack.size() < size_t(m_lookAhead.depth()))
        m_stack.resize(size_t(m_lookAhead.depth()));
    // Held in locals: the stores to the stack could otherwise be taken to
    // change the look-ahead's and the stack's own arrays.
    Cursor* const stack = m_stack.data();
    const Levels levels{&m_lookAhead.level(0), lastDepth, bits};
    int depth = 0;
    int parent = -1;
    const DagLookAhead::Level* X = levels.level;
    Side sx{a, 0, a, -1, wa};
    Side sy{b, 0, b, -1, wb};
    // The first level of a look-ahead keeps rows: a and b have no in-weight.
    const Slot* nextX = X->row(a, wa, stack[0].rowX);
    const Slot* nextY = X->row(b, wb, stack[0].rowY);
    int symbolsLeft = X->nAlleles;
    qint64 visits = 0;
    while (true) {
        if (symbolsLeft == 0) {
            if (depth == 0)
                break;
            depth = parent;
            X = levels.level + depth;
            const Cursor& up = stack[depth];
            nextX = up.nextX;
            nextY = up.nextY;
            symbolsLeft = up.symbolsLeft;
            parent = up.parent;
            sx = up.x;
            sy = up.y;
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
        Cursor& here = stack[depth];
        here.nextX = nextX;
        here.nextY = nextY;
        here.symbolsLeft = symbolsLeft;
        here.parent = parent;
        here.x = sx;
        here.y = sy;
        int next = depth + 1;
        if (bits) {
            if (depth == 0 && m_firstSteps) {
                // From the first level, the steps made for the two nodes.
                const int symbol = X->nAlleles - 1 - symbolsLeft;
                sx = m_firstSteps->step(a, symbol);
                sy = m_firstSteps->step(b, symbol);
            } else {
                sx = below(levels, sx, depth, ex, nx);
                sy = below(levels, sy, depth, ey, ny);
            }
            // Both in chains: every visit until the nearer end or the first
            // allele difference repeats this one, which is kept (not pruned)
            // when it is repeated only while max stays below px or py.
            if (sx.node == -1 && sy.node == -1 && (max < px || max < py)) {
                const int limit = std::min(sx.endDepth, sy.endDepth);
                next = bits->firstDifference(sx.rep, sy.rep, baseMarker + next, baseMarker + limit)
                    - baseMarker;
                if (next < limit) {
                    // Still in both chains, on different alleles: each of the
                    // two visits there sees one path, of this visit's px or
                    // py, and goes no further. They are made here, without
                    // going down a level.
                    const bool xFirst = !bits->bit(sx.rep, baseMarker + next);
                    const float first = xFirst ? px : py;
                    const float second = xFirst ? py : px;
                    ++visits;
                    if (first >= threshold) {
                        m_visits += visits;
                        return first;
                    }
                    max = std::max(first, max);
                    ++visits;
                    if (second >= threshold) {
                        m_visits += visits;
                        return second;
                    }
                    max = std::max(second, max);
                    sx = here.x;
                    sy = here.y;
                    continue;
                }
                if (next == sx.endDepth)
                    sx = {sx.endNode, next, sx.endNode, -1, nx};
                if (next == sy.endDepth)
                    sy = {sy.endNode, next, sy.endNode, -1, ny};
            }
        } else {
            sx = {ex, next, ex, -1, nx};
            sy = {ey, next, ey, -1, ny};
        }
        const DagLookAhead::Level* down = levels.level + next;
        if (sx.node != -1 && sy.node != -1 && next == depth + 1) {
            // The rows below are cache misses on a long look-ahead: ask for
            // those of the symbols still to come here while this one is
            // walked.
            for (int k = 0; k < symbolsLeft; ++k)
                if (nextX[k].edge != -1 && nextY[k].edge != -1) {
                    __builtin_prefetch(down->address(nextX[k].edge));
                    __builtin_prefetch(down->address(nextY[k].edge));
                }
        }
        parent = depth;
        depth = next;
        X = down;
        Cursor& there = stack[depth];
        nextX = rowOf(levels, sx, depth, there.rowX);
        nextY = rowOf(levels, sy, depth, there.rowY);
        symbolsLeft = X->nAlleles;
    }
    m_visits += visits;
    return max;
}
