#pragma once

// One planned correction of a pair: the alleles haplotype 1 and 2 take at
// a marker. Lives only while its pair is processed.
class GenotypeChange {
public:
    GenotypeChange(int marker, int allele1, int allele2)
        : m_marker(marker), m_allele1(allele1), m_allele2(allele2)
    {
    }

    int marker() const { return m_marker; }
    int allele1() const { return m_allele1; }
    int allele2() const { return m_allele2; }

private:
    int m_marker;
    int m_allele1;
    int m_allele2;
};
