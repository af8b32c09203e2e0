#pragma once

#include <QList>
#include <QtGlobal>

class MarkerList;

// A levelled haplotype graph: one level per marker, each level a set of
// edges from parent nodes to child nodes labelled with an allele. The child
// nodes of level l are the parent nodes of level l+1; level 0 has the single
// root node 0. Arguments are not range checked.
//
// Graphs are destroyed through their concrete type, hence no virtual
// destructor.
class Dag
{
public:
    virtual int nEdges(int level) const = 0;
    virtual int nParentNodes(int level) const = 0;
    virtual int nChildNodes(int level) const = 0;
    virtual int parentNode(int level, int edge) const = 0;
    virtual int childNode(int level, int edge) const = 0;
    virtual int symbol(int level, int edge) const = 0;
    virtual float edgeFreq(int level, int edge) const = 0;
    virtual float parentNodeFreq(int level, int node) const = 0;
    virtual float condEdgeProb(int level, int edge) const = 0;
    virtual float edgeProb(int level, int edge) const = 0;
    virtual float parentProb(int level, int node) const = 0;
    virtual int nLevels() const = 0;
    virtual MarkerList markers() const = 0;
    virtual qint64 totalNodes() const = 0;
    virtual qint64 totalEdges() const = 0;
    virtual int maxNodes() const = 0;
    virtual int maxEdges() const = 0;
    virtual int nOutEdges(int level, int node) const = 0;
    virtual int outEdge(int level, int node, int k) const = 0;
    // First out-edge of the node carrying the symbol, -1 when there is none.
    virtual int outEdgeBySymbol(int level, int node, int symbol) const = 0;
    virtual int nInEdges(int level, int node) const = 0;
    virtual int inEdge(int level, int node, int k) const = 0;
    // Whether the child node of edge e of level l is the parent node of edge
    // f of level l+1.
    virtual bool isParentOf(int level, int e, int f) const = 0;
    // Cumulative distance per level, used as the window's genetic map.
    virtual QList<double> levelPositions() const = 0;

protected:
    Dag() = default;
    Dag(const Dag&) = default;
    Dag& operator=(const Dag&) = default;
    ~Dag() = default;
};
