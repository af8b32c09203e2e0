#pragma once

#include "impute/engine/samplers/BaumScratch.h"
#include "impute/engine/samplers/BaumLevelEntries.h"
#include "impute/engine/samplers/TrioNodeSums.h"

#include <QVector>

class Dag;
class SplicedGL;

// Forward values of one level for a trio: ordered edge quadruples
// (A, B, C, D) with the father's genotype (A, B), the mother's (C, D) and
// the offspring's (A, C), normalised to sum 1.
class TrioBaumLevel : public BaumLevelEntries {
public:
    TrioBaumLevel() = default;
    // The scratch storage is the sampler's, shared by its levels.
    TrioBaumLevel(const Dag* dag, const SplicedGL* gl, BaumScratch* scratch)
        : m_dag(dag), m_gl(gl), m_scratch(scratch)
    {
    }

    void computeLevel(int marker, int father, int mother, int offspring, TrioNodeSums& nodeSums);
    void setForward(const TrioNodeSums& nodeSums);
    void setChildNodeSums(TrioNodeSums& nodeSums);

    // Ends the process with the pedigree-mode error line unless 0 <= j < size.
    void checkIndex(int j) const;

    int marker() const { return m_marker; }
    int father() const { return m_father; }
    int mother() const { return m_mother; }
    int offspring() const { return m_offspring; }
    int edgeA(int j) const { return m_edgeA.at(j); }
    int edgeB(int j) const { return m_edgeB.at(j); }
    int edgeC(int j) const { return m_edgeC.at(j); }
    int edgeD(int j) const { return m_edgeD.at(j); }

private:
    const Dag* m_dag = nullptr;
    const SplicedGL* m_gl = nullptr;
    BaumScratch* m_scratch = nullptr;
    int m_marker = -1;
    int m_father = -1;
    int m_mother = -1;
    int m_offspring = -1;
    QVector<int> m_edgeA;
    QVector<int> m_edgeB;
    QVector<int> m_edgeC;
    QVector<int> m_edgeD;
};
