/*
 * Puts phased pairs into the order of one sample set, so that a sample's position in the set can
 * index its pair, and then answers marker and allele queries from them. The constructor does the
 * ordering once, and the accessors afterwards only read. Haplotype queries are split into sample
 * queries.
 */
#include "impute/io/model/SampleHapPairs.h"

#include <algorithm>
#include <numeric>

SampleHapPairs::SampleHapPairs() = default;

SampleHapPairs::SampleHapPairs(const SampleSet& samples, const QList<HapPair>& pairs, bool reverse)
    : HapPairs(pairs, reverse), m_samples(samples)
{
    const int n = m_pairs.size();
    QVector<int> keys(n);
    for (int i = 0; i < n; ++i) {
        const HapPair& pair = m_pairs.at(i);
        // A pair names its sample by position in its own set, so the position is first turned into
        // a registry index and then looked up in the new set. Index i equals position i only when
        // each position has exactly one pair.
        keys[i] = samples.position(pair.samples().sampleAt(pair.sample()));
    }
    QVector<int> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&keys](int a, int b) { return keys[a] < keys[b]; });
    QList<HapPair> sorted;
    sorted.reserve(n);
    for (int i : qAsConst(order))
        sorted.append(m_pairs.at(i));
    m_pairs = sorted;
}

SampleHapPairs::~SampleHapPairs() = default;

int SampleHapPairs::allele1(int marker, int sample) const { return HapPairs::allele1(marker, sample); }
int SampleHapPairs::allele2(int marker, int sample) const { return HapPairs::allele2(marker, sample); }

int SampleHapPairs::allele(int marker, int haplotype) const
{
    // Haplotypes 2s and 2s + 1 belong to sample s: haplotype 5 is the second allele of sample 2.
    // The calls are virtual, so an overriding view answers here too.
    return (haplotype & 1) ? allele2(marker, haplotype >> 1) : allele1(marker, haplotype >> 1);
}

int SampleHapPairs::nMarkers() const { return m_lastMarker + 1; }
MarkerList SampleHapPairs::markers() const { return m_markers; }
Marker SampleHapPairs::marker(int m) const { return markers().marker(m); }
int SampleHapPairs::nAlleles(int m) const { return marker(m).nAlleles(); }
