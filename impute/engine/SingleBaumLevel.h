#pragma once

#include "impute/engine/BaumScratch.h"
#include "impute/engine/EntryGroups.h"
#include "impute/engine/SingleNodeSums.h"

#include <QVector>

class Dag;
class SplicedGL;

// Forward values of one level for one sample: the ordered edge pairs
// (haplotype 1, haplotype 2) that the sample's likelihood admits from the
// node pairs reached so far, normalised to sum 1.
class SingleBaumLevel {
public:
    SingleBaumLevel() = default;
    // The scratch storage is the sampler's, shared by its levels.
    SingleBaumLevel(const Dag* dag, const SplicedGL* gl, BaumScratch* scratch)
        : m_dag(dag), m_gl(gl), m_scratch(scratch)
    {
    }

    // Builds the level for marker m from the node-pair sums N of its parent
    // nodes, then refills N with the sums of its child node pairs.
    void computeLevel(int marker, int sample, SingleNodeSums& nodeSums);
    void setForward(const SingleNodeSums& nodeSums);
    void setChildNodeSums(SingleNodeSums& nodeSums);

    // The first entry whose running fwd sum reaches r; size-1 when none
    // does (0 for an empty level).
    int randomEntry(double r) const;
    // Among the entries leading into node-pair tuple t of the next level, the
    // first whose running fwd sum reaches target; on a floating-point
    // shortfall the last of them.
    int randomParentEntry(int tuple, double target);
    // Ends the process with the sampler's error line unless 0 <= j < size.
    void checkIndex(int j) const;

    int marker() const { return m_marker; }
    int sample() const { return m_sample; }
    int size() const { return m_size; }
    int edge1(int j) const { return m_edge1.at(j); }
    int edge2(int j) const { return m_edge2.at(j); }
    float fwd(int j) const { return m_fwd.at(j); }
    float sum() const { return m_sum; }
    // Position of the entry's parent node pair in the sums it was built from.
    int parentTuple(int j) const { return m_parentTuple.at(j); }

private:
    const Dag* m_dag = nullptr;
    const SplicedGL* m_gl = nullptr;
    BaumScratch* m_scratch = nullptr;
    int m_marker = -1;
    int m_sample = -1;
    int m_size = 0;
    QVector<int> m_edge1;
    QVector<int> m_edge2;
    QVector<float> m_fwd;
    float m_sum = 0.0f;

    // Traceback index: entries grouped by their child node pair.
    QVector<int> m_parentTuple;
    QVector<int> m_childTuple;
    int m_nChildTuples = 0;
    EntryGroups m_groups;
};
