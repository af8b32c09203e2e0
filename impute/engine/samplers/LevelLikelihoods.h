#pragma once

#include <cstddef>
#include <vector>

class SplicedGL;

// One sample's genotype likelihoods at one marker, filled in one call when
// a level is built: a level asks for most of its few cells, and each
// lookup through the view read the sample's call anew.
class LevelLikelihoods {
public:
    void reset(const SplicedGL* gl, int marker, int sample);

    float gl(int allele1, int allele2) const
    {
        if (allele1 >= m_nAlleles || allele2 >= m_nAlleles)
            return lookUp(allele1, allele2);
        return m_values[size_t(allele1 * m_nAlleles + allele2)];
    }

    // Heap bytes held by the table.
    size_t storageBytes() const { return m_values.capacity() * sizeof(float); }

private:
    float lookUp(int allele1, int allele2) const;

    // Markers with more alleles than this are not cached.
    static const int MaxCachedAlleles = 16;

    const SplicedGL* m_gl = nullptr;
    int m_marker = -1;
    int m_sample = -1;
    int m_nAlleles = 0;
    std::vector<float> m_values;  // row allele1, column allele2
};
