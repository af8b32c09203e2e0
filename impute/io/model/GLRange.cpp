/*
 * Passes queries to a wrapped view while the marker is in range and otherwise answers as if
 * nothing had been observed. Marker numbers are not shifted: they stay those of the view.
 */
#include "impute/io/model/GLRange.h"

#include "impute/io/model/SplicedGL.h"

GLRange::GLRange(const SplicedGL& view, int start, int end) : m_view(&view), m_start(start), m_end(end) {}

float GLRange::gl(int marker, int sample, int allele1, int allele2) const
{
    return inRange(marker) ? m_view->gl(marker, sample, allele1, allele2) : 1.0f;
}

bool GLRange::isPhased(int marker, int sample) const
{
    return inRange(marker) && m_view->isPhasedAt(marker, sample);
}

int GLRange::allele1(int marker, int sample) const
{
    return inRange(marker) ? m_view->allele1(marker, sample) : -1;
}

int GLRange::allele2(int marker, int sample) const
{
    return inRange(marker) ? m_view->allele2(marker, sample) : -1;
}
