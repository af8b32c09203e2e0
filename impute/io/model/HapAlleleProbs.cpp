/*
 * Stores one haplotype's allele probabilities as single bytes and reads each back as the midpoint
 * of a 1/256 step. The constructor normalises the weights marker by marker and leaves out the last
 * allele, which the readers recover as the remainder. Writing and reading share one byte layout
 * and one scale, so a change to either must be made on both sides.
 */
#include "impute/io/model/HapAlleleProbs.h"

#include <cmath>

namespace {

const int registered = [] {
    qRegisterMetaType<HapAlleleProbs>("HapAlleleProbs");
    return qRegisterMetaType<QList<HapAlleleProbs>>("QList<HapAlleleProbs>");
}();

// min(trunc(256q), 255) - 128 for q in [0, 1]. A q that is not a number
// (weights summing to 0) counts as 0 rather than converting NaN to int.
qint8 quantise(float q)
{
    if (!(q > 0.0f))
        return -128;
    const float x = q < 1.0f ? q * 256.0f : 255.9974365234375f;
    // q = 0.5 becomes 128, is stored as 0 and reads back as 128.5/256, about 0.502; q = 1 is
    // stored as 127 and reads back as about 0.998.
    return qint8(int(x) - 128);
}

}  // namespace

HapAlleleProbs::HapAlleleProbs(const MarkerList& markers, const SampleSet& samples, int haplotype,
                               const QVector<float>& alleleWeights)
    : m_markers(markers), m_samples(samples), m_haplotype(haplotype)
{
    Q_UNUSED(registered);
    const int nMarkers = markers.nMarkers();
    Q_ASSERT(alleleWeights.size() == markers.sumAlleles(nMarkers));
    m_probabilities = QByteArray(markers.sumAlleles(nMarkers) - nMarkers, '\0');
    char* bytes = m_probabilities.data();
    for (int m = 0; m < nMarkers; ++m) {
        const int k = markers.sumAlleles(m);
        const int n = markers.sumAlleles(m + 1) - k;
        float total = 0.0f;
        for (int a = 0; a < n; ++a)
            total += alleleWeights.value(k + a);
        // Every earlier marker saves one byte, hence k - m: with allele counts 2 and 3, marker 1
        // starts at weight 2 but at byte 1.
        for (int a = 0; a + 1 < n; ++a)
            bytes[k - m + a] = char(quantise(alleleWeights.value(k + a) / total));
    }
}

float HapAlleleProbs::alleleProb(int marker, int allele) const
{
    const int n = nAlleles(marker);
    const int o = firstByte(marker);
    if (n == 2) {
        const float c = byteProb(o);
        return allele == 0 ? c : 1.0f - c;
    }
    if (allele < n - 1)
        return byteProb(o + allele);
    return lastAlleleProb(marker);
}

void HapAlleleProbs::alleleProbs(int marker, double* probs) const
{
    const int n = nAlleles(marker);
    if (n == 2) {
        const float c = byteProb(firstByte(marker));
        probs[0] = c;
        probs[1] = 1.0f - c;
        return;
    }
    for (int a = 0; a < n; ++a)
        probs[a] = alleleProb(marker, a);
}

float HapAlleleProbs::lastAlleleProb(int marker) const
{
    const int n = nAlleles(marker);
    if (n <= 1)
        return 1.0f;
    const int o = firstByte(marker);
    float p = 1.0f;
    for (int i = 0; i < n - 1; ++i)
        p -= byteProb(o + i);
    // Midpoints can add up to more than 1: two stored alleles of 0.5 read back as 0.502 each and
    // leave -0.004, which is raised to 0.
    return p < 0.0f ? 0.0f : p;
}

int HapAlleleProbs::mostProbableAllele(int marker) const
{
    const int n = nAlleles(marker);
    if (n <= 1)
        return 0;
    const int o = firstByte(marker);
    // A negative byte reads as less than one half: -1 is about 0.498 and selects allele 1, while 0
    // is about 0.502 and selects allele 0.
    if (n == 2)
        return qint8(m_probabilities.at(o)) < 0 ? 1 : 0;
    int best = 0;
    for (int a = 1; a < n - 1; ++a)
        if (qint8(m_probabilities.at(o + a)) > qint8(m_probabilities.at(o + best)))
            best = a;
    // The last allele competes too: it has no byte of its own.
    return lastAlleleProb(marker) > byteProb(o + best) ? n - 1 : best;
}
