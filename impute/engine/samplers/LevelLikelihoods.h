#pragma once

#include <cstddef>
#include <vector>

class SplicedGL;

// One sample's genotype likelihoods at one marker, asked for once per
// ordered allele pair while a level is built (the view's lookup is far
// dearer than the table).
class LevelLikelihoods {
public:
    void reset(const SplicedGL* gl, int marker, int sample);

    float gl(int allele1, int allele2)
    {
        if (allele1 >= m_nAlleles || allele2 >= m_nAlleles)
            return lookUp(allele1, allele2);
        float& cached = m_values[size_t(allele1 * m_nAlleles + allele2)];
        if (cached < 0.0f)  // not yet asked (likelihoods are never negative)
            cached = lookUp(allele1, allele2);
        return cached;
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
    std::vector<float> m_values;  // -1 until asked
};
