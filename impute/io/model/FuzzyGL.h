#pragma once

#include "impute/io/model/SplicedGL.h"

// A view whose likelihoods allow for an error rate e per allele: F[k] for k
// matching alleles, F0 = e*e, F1 = (1-e)*e, F2 = (1-e)*(1-e); not normalised.
class FuzzyGL : public SplicedGL {
public:
    FuzzyGL(const SplicedGL& view, bool reverse, float e);

    float gl(int marker, int sample, int allele1, int allele2) const override;
    void fillLikelihoods(int marker, int sample, int nAlleles, float* cells) const override;

private:
    float m_f[3];
};
