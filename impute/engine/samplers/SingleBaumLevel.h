#pragma once

#include "impute/engine/samplers/BaumScratch.h"
#include "impute/engine/samplers/BaumLevelEntries.h"
#include "impute/engine/samplers/SingleNodeSums.h"

#include <QVector>

class Dag;
class SplicedGL;

// Forward values of one level for one sample: the ordered edge pairs
// (haplotype 1, haplotype 2) that the sample's likelihood admits from the
// node pairs reached so far, normalised to sum 1.
class SingleBaumLevel : public BaumLevelEntries {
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

    // Ends the process with the sampler's error line unless 0 <= j < size.
    void checkIndex(int j) const;

    int marker() const { return m_marker; }
    int sample() const { return m_sample; }
    int edge1(int j) const { return m_edge1.at(j); }
    int edge2(int j) const { return m_edge2.at(j); }

private:
    const Dag* m_dag = nullptr;
    const SplicedGL* m_gl = nullptr;
    BaumScratch* m_scratch = nullptr;
    int m_marker = -1;
    int m_sample = -1;
    QVector<int> m_edge1;
    QVector<int> m_edge2;
};
