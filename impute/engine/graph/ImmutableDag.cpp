/*
 * Turns finished levels into a read-only graph, gathering totals, maxima and cumulative positions
 * in one pass at construction. Building from haplotype pairs gets the levels from a DagBuilder
 * first, then delegates to that same pass. Nothing recomputes these values later, so a copy or
 * move has to carry them along with the levels.
 */
#include "impute/engine/graph/ImmutableDag.h"

#include "impute/engine/graph/DagBuilder.h"
#include "impute/io/model/HapPairs.h"

#include <algorithm>
#include <cmath>

ImmutableDag::ImmutableDag(const MarkerList& markers, const QList<DagLevel>& levels)
    : m_markers(markers), m_totalNodes(1), m_levels(levels.cbegin(), levels.cend())
{
    double position = 0.0;
    for (const DagLevel& level : levels) {
        // A level's child nodes are the next level's parents, so counting children alone, on top
        // of the initial 1 for the first parent, counts no node twice.
        m_totalNodes += level.nChildNodes();
        m_totalEdges += level.nEdges();
        m_maxNodes = std::max(m_maxNodes, level.nChildNodes());
        m_maxEdges = std::max(m_maxEdges, level.nEdges());
        m_hasWideLevel = m_hasWideLevel || level.isWide();

        // Chance that two haplotypes from one parent node take the same edge.
        float same = 0.0f;
        for (int e = 0; e < level.nEdges(); ++e)
            same += (level.edgeWeight(e) / level.total()) * level.condEdgeProb(e);
        // Edges of weight 3 and 1 from a single parent give same = 0.75 * 0.75 + 0.25 * 0.25 =
        // 0.625, a distance of about 0.204. Rounding can push same just above 1; the clamp keeps
        // positions from decreasing.
        const double distance = std::max(0.0, double(-log10f(same)));
        position += distance;
        m_levelPositions.append(position);
    }
    // The arrays are shared, never written, by every copy of a level, so the
    // pointers stay valid in copies of the graph.
    if (!m_hasWideLevel) {
        // One wide level leaves this list empty for the whole graph, and narrowLevel() does not
        // check, so callers must test hasWideLevel() first.
        m_narrowLevels.reserve(m_levels.size());
        for (const DagLevel& level : m_levels)
            m_narrowLevels.push_back(level.narrow());
    }
}

ImmutableDag::ImmutableDag(const HapPairs& pairs, const QVector<float>& hapWeights, int lookAhead,
                           float scale, int nThreads)
    : ImmutableDag(pairs.markers(), DagBuilder(pairs, hapWeights, lookAhead, scale, nThreads).levels())
{
}

ImmutableDag::ImmutableDag(ImmutableDag&& other) noexcept
{
    *this = std::move(other);
}

ImmutableDag& ImmutableDag::operator=(ImmutableDag&& other) noexcept
{
    if (this == &other)
        return *this;
    m_markers = other.m_markers;
    m_totalNodes = other.m_totalNodes;
    m_totalEdges = other.m_totalEdges;
    m_maxNodes = other.m_maxNodes;
    m_maxEdges = other.m_maxEdges;
    m_hasWideLevel = other.m_hasWideLevel;
    m_levels = std::move(other.m_levels);
    m_narrowLevels = std::move(other.m_narrowLevels);
    m_levelPositions = std::move(other.m_levelPositions);
    // A moved-from container's content is unspecified in general; clearing makes the source report
    // no levels.
    other.m_levels.clear();
    other.m_narrowLevels.clear();
    other.m_levelPositions.clear();
    return *this;
}

float ImmutableDag::edgeProb(int level, int edge) const
{
    const DagLevel& l = dagLevel(level);
    return l.edgeWeight(edge) / l.total();
}

float ImmutableDag::parentProb(int level, int node) const
{
    const DagLevel& l = dagLevel(level);
    return l.nodeWeight(node) / l.total();
}

int ImmutableDag::outEdgeBySymbol(int level, int node, int symbol) const
{
    return dagLevel(level).outEdgeBySymbol(node, symbol);
}

bool ImmutableDag::isParentOf(int level, int e, int f) const
{
    // Reads the level below too, so level + 1 must exist.
    return dagLevel(level).childNode(e) == dagLevel(level + 1).parentNode(f);
}
