#pragma once

#include "impute/engine/BaumScratch.h"
#include "impute/engine/EntryGroups.h"
#include "impute/engine/TrioNodeSums.h"

#include <QVector>

class Dag;
class SplicedGL;

// Forward values of one level for a trio: ordered edge quadruples
// (A, B, C, D) with the father's genotype (A, B), the mother's (C, D) and
// the offspring's (A, C), normalised to sum 1.
class TrioBaumLevel {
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

    int randomEntry(double r) const;
    // Among the entries leading into node tuple t of the next level, the
    // first whose running fwd sum reaches target; on a floating-point
    // shortfall the last of them.
    int randomParentEntry(int tuple, double target);
    // Ends the process with the pedigree-mode error line unless 0 <= j < size.
    void checkIndex(int j) const;

    int marker() const { return m_marker; }
    int father() const { return m_father; }
    int mother() const { return m_mother; }
    int offspring() const { return m_offspring; }
    int size() const { return m_size; }
    int edgeA(int j) const { return m_edgeA.at(j); }
    int edgeB(int j) const { return m_edgeB.at(j); }
    int edgeC(int j) const { return m_edgeC.at(j); }
    int edgeD(int j) const { return m_edgeD.at(j); }
    float fwd(int j) const { return m_fwd.at(j); }
    float sum() const { return m_sum; }
    int parentTuple(int j) const { return m_parentTuple.at(j); }

private:
    const Dag* m_dag = nullptr;
    const SplicedGL* m_gl = nullptr;
    BaumScratch* m_scratch = nullptr;
    int m_marker = -1;
    int m_father = -1;
    int m_mother = -1;
    int m_offspring = -1;
    int m_size = 0;
    QVector<int> m_edgeA;
    QVector<int> m_edgeB;
    QVector<int> m_edgeC;
    QVector<int> m_edgeD;
    QVector<float> m_fwd;
    float m_sum = 0.0f;

    QVector<int> m_parentTuple;
    QVector<int> m_childTuple;
    int m_nChildTuples = 0;
    EntryGroups m_groups;
};
