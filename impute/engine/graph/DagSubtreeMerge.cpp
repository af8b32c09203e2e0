#include "impute/engine/graph/DagSubtreeMerge.h"

void DagSubtreeMerge::run(const DagLookAhead& lookAhead, int survivor, int merged)
{
    // Depth first in symbol order. A frame's rows stay in locals while its
    // symbols are walked; joining two edges with a level below pushes the
    // frame of their children and resumes this one afterwards at the next
    // symbol (the joined symbol has no edge from node 2 any more). Edge e's
    // child is node e on these levels, so a step reads nothing but the two
    // rows; both are requested at once, since each is a cache miss on a
    // look-ahead of hundreds of levels.
    using Slot = DagBuildLevel::Slot;
    const int tailDepth = lookAhead.depth() - 1;
    m_stack.clear();
    m_stack.push_back({0, 0, survivor, merged});
    while (!m_stack.empty()) {
        Frame& frame = m_stack.back();
        const DagLookAhead::Level& X = lookAhead.level(frame.depth);
        const int nAlleles = X.nAlleles;
        const int node1 = frame.node1;
        Slot* row1 = X.rows + size_t(node1) * size_t(nAlleles);
        Slot* row2 = X.rows + size_t(frame.node2) * size_t(nAlleles);
        __builtin_prefetch(row1, 1);
        const bool isTail = frame.depth == tailDepth;
        bool descended = false;
        for (int sym = frame.symbol; sym < nAlleles; ++sym) {
            const int e2 = row2[sym].edge;
            if (e2 == -1)
                continue;
            if (row1[sym].edge == -1) {
                // The edge moves to node 1.
                row1[sym] = row2[sym];
                row2[sym] = {-1, 0.0f};
                X.edgeParent[e2] = node1;
                continue;
            }
            const int e1 = row1[sym].edge;
            Q_ASSERT(X.level->edgeChild(e1) == e1 && X.level->edgeChild(e2) == e2);
            row1[sym].weight += row2[sym].weight;
            if (isTail)
                X.level->mergeHaplotypeLists(e1, e2);
            row2[sym] = {-1, 0.0f};  // deletes e2 and with it node e2
            if (!isTail) {
                frame.symbol = sym + 1;
                const int depth = frame.depth + 1;
                m_stack.push_back({depth, 0, e1, e2});  // frame is not used after this
                descended = true;
                break;
            }
        }
        if (!descended)
            m_stack.pop_back();
    }
}
