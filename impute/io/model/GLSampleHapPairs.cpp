/*
 * Looks up a window's alleles in the carried-over pairs for spliced markers and in the window's
 * records for the rest. Each lookup first maps the presented marker to its forward number, because
 * the splice count and the records follow forward order.
 */
#include "impute/io/model/GLSampleHapPairs.h"

GLSampleHapPairs::GLSampleHapPairs() = default;

GLSampleHapPairs::GLSampleHapPairs(const GLSampleHapPairs& view, bool reverse)
    : GLSampleHapPairs(view)
{
    // Reversing a reversed view gives the forward one again. The alleles themselves are not
    // reordered.
    m_viewReversed = view.m_viewReversed != reverse;
    m_viewMarkers = MarkerList::oriented(view.m_viewMarkers, reverse);
}

GLSampleHapPairs::~GLSampleHapPairs() = default;

int GLSampleHapPairs::allele1(int marker, int sample) const
{
    const int m = forwardMarker(marker);
    return isSpliced(m) ? HapPairs::allele1(m, sample) : m_records.at(m).allele1(sample);
}

int GLSampleHapPairs::allele2(int marker, int sample) const
{
    const int m = forwardMarker(marker);
    return isSpliced(m) ? HapPairs::allele2(m, sample) : m_records.at(m).allele2(sample);
}

int GLSampleHapPairs::allele(int marker, int haplotype) const
{
    return (haplotype & 1) ? allele2(marker, haplotype >> 1) : allele1(marker, haplotype >> 1);
}

bool GLSampleHapPairs::isPhased() const
{
    return true;
}

bool GLSampleHapPairs::isPhasedAt(int marker, int sample) const
{
    const int m = forwardMarker(marker);
    return isSpliced(m) || m_records.at(m).isPhased(sample);
}
