/*
 * Computes genotype likelihoods that tolerate miscalled alleles, looking up a factor by the number
 * of alleles that match. gl answers for one allele pair and fillLikelihoods fills the table for a
 * marker by the same rule; both fall back to SplicedGL when an allele is missing.
 */
#include "impute/io/model/FuzzyGL.h"

FuzzyGL::FuzzyGL(const SplicedGL& view, bool reverse, float e) : SplicedGL(view, reverse)
{
    m_f[0] = e * e;
    m_f[1] = (1.0f - e) * e;
    m_f[2] = (1.0f - e) * (1.0f - e);
}

float FuzzyGL::gl(int marker, int sample, int allele1, int allele2) const
{
    const int x1 = this->allele1(marker, sample);
    const int x2 = this->allele2(marker, sample);
    if (x1 < 0 || x2 < 0)
        return SplicedGL::gl(marker, sample, allele1, allele2);
    float result = m_f[(x1 == allele1) + (x2 == allele2)];
    const int m = forwardMarker(marker);
    // A heterozygote of unknown phase fits either order, so both are added. With e = 0.01,
    // observed 0 and 1, asking for (0, 1) gives 0.9801 + 0.0001 = 0.9802.
    if (x1 != x2 && !isSpliced(m) && !m_records.at(m).isPhased(sample))
        result += m_f[(x1 == allele2) + (x2 == allele1)];
    return result;
}

void FuzzyGL::fillLikelihoods(int marker, int sample, int nAlleles, float* cells) const
{
    const int x1 = this->allele1(marker, sample);
    const int x2 = this->allele2(marker, sample);
    if (x1 < 0 || x2 < 0) {
        SplicedGL::fillLikelihoods(marker, sample, nAlleles, cells);
        return;
    }
    const int m = forwardMarker(marker);
    const bool eitherOrder = x1 != x2 && !isSpliced(m) && !m_records.at(m).isPhased(sample);
    for (int a1 = 0; a1 < nAlleles; ++a1) {
        for (int a2 = 0; a2 < nAlleles; ++a2) {
            float result = m_f[(x1 == a1) + (x2 == a2)];
            if (eitherOrder)
                result += m_f[(x1 == a2) + (x2 == a1)];
            cells[a1 * nAlleles + a2] = result;
        }
    }
}
