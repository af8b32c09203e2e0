#pragma once

#include "impute/io/model/GLSampleHapPairs.h"

// The genotype-likelihood view of a window, with the carried pairs spliced
// in front; knows whether every record came complete and phased.
class SplicedGL : public GLSampleHapPairs {
public:
    SplicedGL() = default;
    SplicedGL(const SampleSet& samples, const QList<TargRecord>& records);
    // With the records' markers already listed (a reader's window): the
    // list is shared, not built a second time.
    SplicedGL(const SampleSet& samples, const QList<TargRecord>& records, const MarkerList& markers);
    // The carried pairs answer the window's first carried.nMarkers() markers.
    SplicedGL(const SampleHapPairs& carried, const SplicedGL& view);
    SplicedGL(const SplicedGL& view, bool reverse);
    SplicedGL(const SplicedGL& other) = default;
    SplicedGL& operator=(const SplicedGL& other) = default;
    ~SplicedGL() override;

    bool isPhased() const override { return m_allPhased; }
    // Likelihood of the ordered genotype (allele1, allele2) at a presented marker.
    virtual float gl(int marker, int sample, int allele1, int allele2) const;
    // gl(marker, sample, a1, a2) into cells[a1 * nAlleles + a2] for every
    // a1, a2 < nAlleles, with the sample's call read once: a sampler asks
    // for a level's cells together. A view that answers gl() otherwise
    // answers this the same way.
    virtual void fillLikelihoods(int marker, int sample, int nAlleles, float* cells) const;

protected:
    bool m_allPhased = true;
};
