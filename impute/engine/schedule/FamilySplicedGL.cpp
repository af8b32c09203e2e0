/*
 * Marks the members of duos and trios once at construction, then answers from the base view,
 * turning to the swapped allele order where a marked sample has no positive likelihood at a
 * spliced marker. The single lookup and the table fill apply the same rule and have to change
 * together.
 */
#include "impute/engine/schedule/FamilySplicedGL.h"

#include "impute/io/model/FamilyTable.h"

#include <vector>

FamilySplicedGL::FamilySplicedGL(const SplicedGL& view, const FamilyTable& families)
    : SplicedGL(view), m_inFamily(view.samples().size(), false)
{
    auto mark = [this](int position) {
        if (position >= 0 && position < m_inFamily.size())
            m_inFamily[position] = true;
    };
    for (int d = 0; d < families.duos().size(); ++d) {
        mark(families.duos().at(d));
        mark(families.duoParent(d));
    }
    for (int offspring : families.trios()) {
        mark(offspring);
        // A parent without an entry comes back as -1, which the range check in mark drops.
        mark(families.fatherPositions().value(offspring, -1));
        mark(families.motherPositions().value(offspring, -1));
    }
}

float FamilySplicedGL::gl(int marker, int sample, int allele1, int allele2) const
{
    const float ordered = SplicedGL::gl(marker, sample, allele1, allele2);
    if (ordered > 0.0f || !m_inFamily.value(sample, false) || !isSpliced(forwardMarker(marker)))
        return ordered;
    return SplicedGL::gl(marker, sample, allele2, allele1);
}

void FamilySplicedGL::fillLikelihoods(int marker, int sample, int nAlleles, float* cells) const
{
    SplicedGL::fillLikelihoods(marker, sample, nAlleles, cells);
    if (!m_inFamily.value(sample, false) || !isSpliced(forwardMarker(marker)))
        return;
    // With two alleles, cells 0 1 0 0 become 0 1 1 0: entry (1, 0) is not positive and takes the
    // value at index 1, entry (0, 1).
    const std::vector<float> ordered(cells, cells + nAlleles * nAlleles);
    for (int a1 = 0; a1 < nAlleles; ++a1) {
        for (int a2 = 0; a2 < nAlleles; ++a2) {
            if (!(ordered[size_t(a1 * nAlleles + a2)] > 0.0f))
                cells[a1 * nAlleles + a2] = ordered[size_t(a2 * nAlleles + a1)];
        }
    }
}
