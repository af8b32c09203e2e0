#pragma once

#include "impute/io/model/HapAlleleProbs.h"
#include "impute/io/model/SampleHapPairs.h"

#include <QList>
#include <QVector>

// The result of one window as the writer reads it: alleles and allele
// probabilities per output marker and sample, from the phased pairs where the
// target carries the marker, else from the imputed probabilities.
class WindowOutput {
public:
    // A phased window: every pairs marker is output.
    explicit WindowOutput(const SampleHapPairs& pairs);
    // An imputed window; targetToOutput[i] is the output marker of pairs marker i.
    WindowOutput(const SampleHapPairs& pairs, const QList<HapAlleleProbs>& probabilities,
                 const QList<int>& targetToOutput);

    const SampleHapPairs& pairs() const { return *m_pairs; }
    // Per output marker the pairs' marker, -1 when the target lacks it.
    const QVector<int>& targetMarker() const { return m_targetMarker; }
    const MarkerList& markers() const { return m_markers; }
    const SampleSet& samples() const { return m_samples; }
    const QList<HapAlleleProbs>& haplotypeProbs() const { return m_haplotypeProbs; }

    float alleleProb1(int marker, int sample, int allele) const;
    // alleleProb1 and alleleProb2 of every allele of the marker at once.
    void alleleProbs(int marker, int sample, int nAlleles, double* hap1, double* hap2) const;
    float alleleProb2(int marker, int sample, int allele) const;
    // Per haplotype its probability bytes when every haplotype has the output's
    // markers (else empty): the writer reads two-allele markers off them.
    const QVector<const char*>& probabilityBytes() const { return m_bytes; }
    // -1 for an allele missing in the target.
    int allele1(int marker, int sample) const;
    int allele2(int marker, int sample) const;

private:
    const HapAlleleProbs& probs(int haplotype) const { return m_haplotypeProbs.at(haplotype); }

    const SampleHapPairs* m_pairs;
    QVector<int> m_targetMarker;
    MarkerList m_markers;
    SampleSet m_samples;
    QList<HapAlleleProbs> m_haplotypeProbs;
    QVector<const char*> m_bytes;
};
