#pragma once

#include "impute/io/model/MarkerList.h"
#include "impute/io/model/SampleSet.h"

#include <QByteArray>
#include <QMetaType>
#include <QVector>

// Imputed allele probabilities of one target haplotype over the window's
// markers: one signed byte b per allele but the last, read as (b+128.5)/256.
class HapAlleleProbs {
public:
    HapAlleleProbs() = default;
    // alleleWeights has one non-negative entry per allele of every marker,
    // entry sumAlleles(m)+a for allele a of marker m; need not be normalised.
    HapAlleleProbs(const MarkerList& markers, const SampleSet& samples, int haplotype,
                   const QVector<float>& alleleWeights);

    const MarkerList& markers() const { return m_markers; }
    const SampleSet& samples() const { return m_samples; }
    // 2s for the first haplotype of sample position s, 2s+1 for the second.
    int haplotype() const { return m_haplotype; }
    const QByteArray& probabilities() const { return m_probabilities; }

    float alleleProb(int marker, int allele) const;
    // alleleProb(marker, a) for every allele a of the marker, into probs.
    void alleleProbs(int marker, double* probs) const;
    // One minus the stored alleles' probabilities, never below 0.
    float lastAlleleProb(int marker) const;
    // The most probable allele, the first one on ties.
    int mostProbableAllele(int marker) const;
    // Where the marker's bytes start in probabilities(), and what a byte reads as.
    int firstByte(int marker) const { return m_markers.sumAlleles(marker) - marker; }
    static float probOfByte(char byte) { return (float(qint8(byte)) + 128.5f) * 0.00390625f; }

private:
    int nAlleles(int marker) const { return m_markers.sumAlleles(marker + 1) - m_markers.sumAlleles(marker); }
    float byteProb(int index) const { return probOfByte(m_probabilities.at(index)); }

    MarkerList m_markers;
    SampleSet m_samples;
    int m_haplotype = -1;
    QByteArray m_probabilities;
};

Q_DECLARE_TYPEINFO(HapAlleleProbs, Q_MOVABLE_TYPE);
Q_DECLARE_METATYPE(HapAlleleProbs)
