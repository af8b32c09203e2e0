#pragma once

#include "impute/io/HapPair.h"
#include "impute/io/SampleHapPairs.h"

#include <QList>

#include <vector>

// Finds where two haplotypes of a pair list differ next, comparing their
// packed allele codes 64 bits at a time: two haplotypes agree on a marker
// exactly when its bit field is the same in both, so an identity-by-state
// match is extended over a word of markers per step instead of reading two
// alleles per marker. Markers are numbered in the list's own orientation.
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

private:
    // Forward marker whose bit field holds bit `bit`.
    int forwardMarkerOf(int bit) const;
    int firstDifferentBit(int a, int b, int from, int end) const;
    int lastDifferentBit(int a, int b, int begin, int end) const;

    QList<HapPair> m_pairs;  // keeps the bits below alive
    MarkerList m_markers;  // forward
    std::vector<const uchar*> m_bits;  // haplotype h: pair h / 2, haplotype h % 2
    const int* m_offsets = nullptr;    // bit offset of each forward marker, and the end
    std::vector<int> m_markerOfBit;    // empty when every field is one bit
    int m_nMarkers = 0;
    int m_nBytes = 0;
    bool m_reversed = false;
};
