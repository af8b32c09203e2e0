#pragma once

#include "impute/engine/samplers/DuoNodeSums.h"
#include "impute/engine/samplers/BaumScratch.h"
#include "impute/engine/samplers/BaumLevelEntries.h"

#include <QVector>

class Dag;
class SplicedGL;

// Forward values of one level for a parent-offspring duo: ordered edge
// triples (A, B, C) with the parent's genotype (A, B) and the offspring's
// (A, C), normalised to sum 1.
class DuoBaumLevel : public BaumLevelEntries {
public:
    DuoBaumLevel() = default;
    // The scratch storage is the sampler's, shared by its levels.
    DuoBaumLevel(const Dag* dag, const SplicedGL* gl, BaumScratch* scratch)
        : m_dag(dag), m_gl(gl), m_scratch(scratch)
    {
    }

    void computeLevel(int marker, int parent, int offspring, DuoNodeSums& nodeSums);
    void setForward(const DuoNodeSums& nodeSums);
    void setChildNodeSums(DuoNodeSums& nodeSums);

    // Ends the process with the pedigree-mode error line unless 0 <= j < size.
    void checkIndex(int j) const;

    int marker() const { return m_marker; }
    int parent() const { return m_parent; }
    int offspring() const { return m_offspring; }
    int edgeA(int j) const { return m_edgeA.at(j); }
    int edgeB(int j) const { return m_edgeB.at(j); }
    int edgeC(int j) const { return m_edgeC.at(j); }

private:
    const Dag* m_dag = nullptr;
    const SplicedGL* m_gl = nullptr;
    BaumScratch* m_scratch = nullptr;
    int m_marker = -1;
    int m_parent = -1;
    int m_offspring = -1;
    QVector<int> m_edgeA;
    QVector<int> m_edgeB;
    QVector<int> m_edgeC;
};
