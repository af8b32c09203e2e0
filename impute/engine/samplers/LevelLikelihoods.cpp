/*
 * Copies one sample's likelihoods at a marker into a square table, and answers from the view when
 * an allele lies outside it.
 */
#include "impute/engine/samplers/LevelLikelihoods.h"

#include "impute/io/model/SplicedGL.h"

void LevelLikelihoods::reset(const SplicedGL* gl, int marker, int sample)
{
    m_gl = gl;
    m_marker = marker;
    m_sample = sample;
    const int nAlleles = gl->nAlleles(marker);
    // With 17 alleles the size becomes 0, so the table is empty and every gl() call goes through
    // lookUp().
    m_nAlleles = nAlleles <= MaxCachedAlleles ? nAlleles : 0;
    m_values.resize(size_t(m_nAlleles * m_nAlleles));
    gl->fillLikelihoods(marker, m_sample, m_nAlleles, m_values.data());
}

float LevelLikelihoods::lookUp(int allele1, int allele2) const
{
    return m_gl->gl(m_marker, m_sample, allele1, allele2);
}
