#pragma once

class SplicedGL;

// A view restricted to presented markers [start, end); outside the range it
// knows nothing (gl 1.0, alleles -1, unphased). The view must outlive it.
class GLRange {
public:
    GLRange(const SplicedGL& view, int start, int end);

    float gl(int marker, int sample, int allele1, int allele2) const;
    bool isPhased(int marker, int sample) const;
    int allele1(int marker, int sample) const;
    int allele2(int marker, int sample) const;

    int start() const { return m_start; }
    int end() const { return m_end; }

private:
    bool inRange(int marker) const { return marker >= m_start && marker < m_end; }

    const SplicedGL* m_view;
    int m_start;
    int m_end;
};
