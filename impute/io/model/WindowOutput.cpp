/*
 * Gives the writer one view of a window's alleles and probabilities, whether phased or imputed.
 * The constructors build a map from output marker to pairs marker, and each query looks there
 * first: an index of 0 or more reads the phased pairs, -1 reads the imputed probabilities. The
 * pairs are held by pointer, so the caller must keep them alive as long as this object.
 */
#include "impute/io/model/WindowOutput.h"

#include <algorithm>

WindowOutput::WindowOutput(const SampleHapPairs& pairs)
    : m_pairs(&pairs), m_markers(pairs.markers()), m_samples(pairs.samples())
{
    const int n = pairs.nMarkers();
    m_targetMarker.resize(n);
    // Each marker maps to itself, so no query reaches the probabilities, which stay empty in a
    // phased window.
    for (int i = 0; i < n; ++i)
        m_targetMarker[i] = i;
}

WindowOutput::WindowOutput(const SampleHapPairs& pairs, const QList<HapAlleleProbs>& probabilities,
                           const QList<int>& targetToOutput)
    : m_pairs(&pairs), m_haplotypeProbs(probabilities)
{
    // probs() uses the haplotype number as a list index, so the list must be in haplotype order
    // and hold one entry for each haplotype, whatever order the entries arrive in.
    std::stable_sort(m_haplotypeProbs.begin(), m_haplotypeProbs.end(),
                     [](const HapAlleleProbs& a, const HapAlleleProbs& b) {
                         return a.haplotype() < b.haplotype();
                     });
    Q_ASSERT(!m_haplotypeProbs.isEmpty());
    if (!m_haplotypeProbs.isEmpty()) {
        m_markers = m_haplotypeProbs.first().markers();
        m_samples = m_haplotypeProbs.first().samples();
    } else {
        m_samples = pairs.samples();
    }
    const int nOutput = m_markers.nMarkers();
    // Every output marker counts as imputed until a pairs marker claims it. With targetToOutput
    // {1, 3} and five output markers the map becomes -1, 0, -1, 1, -1.
    m_targetMarker.fill(-1, nOutput);
    const int nPairsMarkers = pairs.nMarkers();
    Q_ASSERT(targetToOutput.size() >= nPairsMarkers);
    for (int i = 0; i < nPairsMarkers && i < targetToOutput.size(); ++i) {
        const int out = targetToOutput.at(i);
        Q_ASSERT(out >= 0 && out < nOutput);
        if (out >= 0 && out < nOutput)
            m_targetMarker[out] = i;
    }
    QVector<const char*> bytes;
    bytes.reserve(m_haplotypeProbs.size());
    for (const HapAlleleProbs& hap : qAsConst(m_haplotypeProbs)) {
        // One haplotype with other markers leaves m_bytes empty as a whole, so the writer never
        // meets a partly filled list.
        if (!(hap.markers() == m_markers))
            return;
        // The pointers are usable only while the probabilities kept in m_haplotypeProbs stay
        // unchanged.
        bytes.append(hap.probabilities().constData());
    }
    m_bytes = bytes;
}

float WindowOutput::alleleProb1(int marker, int sample, int allele) const
{
    const int t = m_targetMarker.at(marker);
    if (t < 0)
        return probs(2 * sample).alleleProb(marker, allele);
    // A phased allele is certain. A missing one, -1, equals no allele, so each allele gets 0.
    return m_pairs->allele1(t, sample) == allele ? 1.0f : 0.0f;
}

void WindowOutput::alleleProbs(int marker, int sample, int nAlleles, double* hap1,
                               double* hap2) const
{
    const int t = m_targetMarker.at(marker);
    // Sample s owns haplotypes 2s and 2s + 1, so sample 3 reads entries 6 and 7. Both buffers must
    // have room for all alleles of the marker.
    if (t < 0) {
        probs(2 * sample).alleleProbs(marker, hap1);
        probs(2 * sample + 1).alleleProbs(marker, hap2);
        return;
    }
    const int a1 = m_pairs->allele1(t, sample);
    const int a2 = m_pairs->allele2(t, sample);
    for (int k = 0; k < nAlleles; ++k) {
        hap1[k] = a1 == k ? 1.0 : 0.0;
        hap2[k] = a2 == k ? 1.0 : 0.0;
    }
}

float WindowOutput::alleleProb2(int marker, int sample, int allele) const
{
    const int t = m_targetMarker.at(marker);
    if (t < 0)
        return probs(2 * sample + 1).alleleProb(marker, allele);
    return m_pairs->allele2(t, sample) == allele ? 1.0f : 0.0f;
}

int WindowOutput::allele1(int marker, int sample) const
{
    const int t = m_targetMarker.at(marker);
    // An imputed marker has no called allele, so the most probable one stands in.
    return t < 0 ? probs(2 * sample).mostProbableAllele(marker) : m_pairs->allele1(t, sample);
}

int WindowOutput::allele2(int marker, int sample) const
{
    const int t = m_targetMarker.at(marker);
    return t < 0 ? probs(2 * sample + 1).mostProbableAllele(marker) : m_pairs->allele2(t, sample);
}
