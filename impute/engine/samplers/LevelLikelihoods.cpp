#include "impute/engine/samplers/LevelLikelihoods.h"

#include "impute/io/SplicedGL.h"

#include <algorithm>

void LevelLikelihoods::reset(const SplicedGL* gl, int marker, int sample)
{
    m_gl = gl;
    m_marker = marker;
    m_sample = sample;
    const int nAlleles = gl->nAlleles(marker);
    m_nAlleles = nAlleles <= MaxCachedAlleles ? nAlleles : 0;
    // Once per member and level: a plain fill of the few cells, not the
    // vector's out-of-line assign.
    m_values.resize(size_t(m_nAlleles * m_nAlleles));
    std::fill(m_values.begin(), m_values.end(), -1.0f);
}

float LevelLikelihoods::lookUp(int allele1, int allele2) const
{
    return m_gl->gl(m_marker, m_sample, allele1, allele2);
}
