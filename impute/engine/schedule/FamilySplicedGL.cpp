#include "impute/engine/schedule/FamilySplicedGL.h"

#include "impute/io/FamilyTable.h"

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
