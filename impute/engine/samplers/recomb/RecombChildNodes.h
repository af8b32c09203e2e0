#pragma once

#include "impute/engine/graph/ImmutableDag.h"

// Calls visit(childOf) with a lookup from an edge of level m to its child
// node, and returns its result: the level's raw array when no level of the
// graph is wide, so that loops over every entry of a level read it without
// a width test per read.
template <typename Visit>
auto visitChildNodes(const ImmutableDag& dag, int m, Visit visit)
{
    if (!dag.hasWideLevel()) {
        const quint16* children = dag.narrowLevel(m).children;
        return visit([children](int edge) { return int(children[edge]); });
    }
    const DagLevel& level = dag.dagLevel(m);
    return visit([&level](int edge) { return level.childNode(edge); });
}
