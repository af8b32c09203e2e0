#pragma once

#include "impute/io/model/SplicedGL.h"

#include <QVector>

class FamilyTable;

// The view the duo and trio samplers read in pedigree mode. A pair carried
// from the previous window fixes which haplotype comes first, but these
// samplers need a parent's transmitted haplotype first (and a parent of two
// children passes a different one to each) and an offspring's paternal one
// first (which the (4.1) passes, sampling everyone alone, do not keep). At
// carried markers the genotype of a family member is therefore taken in
// either order; the pairs are turned back to the carried order afterwards.
class FamilySplicedGL : public SplicedGL {
public:
    FamilySplicedGL(const SplicedGL& view, const FamilyTable& families);

    float gl(int marker, int sample, int allele1, int allele2) const override;
    void fillLikelihoods(int marker, int sample, int nAlleles, float* cells) const override;

private:
    QVector<bool> m_inFamily;
};
