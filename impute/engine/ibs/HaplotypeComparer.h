#pragma once

#include "impute/io/model/HapPair.h"
#include "impute/io/model/SampleHapPairs.h"

#include <QtGlobal>

#include <cstdint>
#include <vector>

// Finds where two haplotypes of a pair list differ next, comparing their
// packed allele codes 64 bits at a time: two haplotypes agree on a marker
// exactly when its bit field is the same in both, so an identity-by-state
// match is extended over a word of markers per step instead of reading two
// alleles per marker. Markers are numbered in the list's own orientation.
// The codes are copied into one array of aligned words, a haplotype's words
// side by side: the segment search compares each match with a partner
// anywhere in the panel, and the pairs' own bits, one allocation per
// haplotype, cost a cache miss and often a page walk per partner.
class HaplotypeComparer {
public:
    HaplotypeComparer() = default;
    explicit HaplotypeComparer(const SampleHapPairs& pairs);

    int nMarkers() const { return m_nMarkers; }
    // The first marker m >= from at which haplotypes a and b differ, or
    // nMarkers() when they agree on every marker from there.
    int firstDifference(int a, int b, int from) const;
    // The last marker m < before at which a and b differ, or -1.
    int lastDifference(int a, int b, int before) const;
    // Asks for the cache lines of haplotype h's codes on both sides of the
    // boundary before marker k, which a comparison from or before k reads first.
    void prefetch(int h, int k) const;

private:
    // Forward marker whose bit field holds bit `bit`.
    int forwardMarkerOf(int bit) const;
    int firstDifferentBit(int a, int b, int from, int end) const;
    int lastDifferentBit(int a, int b, int begin, int end) const;

    const quint64* wordsOf(int h) const { return m_words.data() + m_base + size_t(h) * m_stride; }

    MarkerList m_markers;  // forward
    // Haplotype h (pair h / 2, haplotype h % 2) in words h * m_stride on,
    // bit i of its codes at bit i % 64 of word i / 64; bits past the codes are 0.
    std::vector<quint64> m_words;
    size_t m_stride = 0;
    size_t m_base = 0;  // the first word on a cache line
    const int* m_offsets = nullptr;    // bit offset of each forward marker, and the end
    std::vector<int> m_markerOfBit;    // empty when every field is one bit
    int m_nMarkers = 0;
    bool m_reversed = false;
};
