#pragma once

#include "impute/io/model/HapPairs.h"

// Pairs ordered by their sample's position in a SampleSet, pair i belonging
// to position i; the common read interface of pairs, reference panels and
// likelihood views.
class SampleHapPairs : public HapPairs {
public:
    SampleHapPairs();
    // Sorts the pairs stably by position in the set; pairs of one sample keep
    // their order.
    SampleHapPairs(const SampleSet& samples, const QList<HapPair>& pairs, bool reverse);
    SampleHapPairs(const SampleHapPairs& other) = default;
    SampleHapPairs& operator=(const SampleHapPairs& other) = default;
    ~SampleHapPairs() override;

    const SampleSet& samples() const { return m_samples; }

    virtual int allele1(int marker, int sample) const;
    virtual int allele2(int marker, int sample) const;
    virtual int allele(int marker, int haplotype) const;
    virtual int nMarkers() const;
    virtual MarkerList markers() const;
    virtual Marker marker(int m) const;
    virtual int nAlleles(int m) const;

protected:
    SampleSet m_samples;
};
