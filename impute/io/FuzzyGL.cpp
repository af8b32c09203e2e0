/*
 * Gives the likelihood of an allele pair when each observed allele may be wrong with probability
 * e; missing alleles go to the base class.
 */
#include "impute/io/FuzzyGL.h"

FuzzyGL::FuzzyGL(const SplicedGL& view, bool reverse, float e) : SplicedGL(view, reverse)
{
    // Indexed by the number of matching alleles: e = 0.01 gives 0.0001, 0.0099 and 0.9801.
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
    // An unphased heterozygote fits both orders, so both are summed.
    if (x1 != x2 && !isSpliced(m) && !m_records.at(m).isPhased(sample))
        result += m_f[(x1 == allele2) + (x2 == allele1)];
    return result;
}
