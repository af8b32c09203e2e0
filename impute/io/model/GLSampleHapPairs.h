#pragma once

#include "impute/io/model/SampleHapPairs.h"
#include "impute/io/model/TargRecord.h"

// A window's target genotypes: the leading spliceCount markers come from
// pairs carried over from the previous window (the HapPairs part), the rest
// from the window's records. Presents the window forward or reversed.
class GLSampleHapPairs : public SampleHapPairs {
public:
    // Empty view; only a target for assignment.
    GLSampleHapPairs();
    // A copy presenting the markers the other way round when reverse is set.
    GLSampleHapPairs(const GLSampleHapPairs& view, bool reverse);
    GLSampleHapPairs(const GLSampleHapPairs& other) = default;
    GLSampleHapPairs& operator=(const GLSampleHapPairs& other) = default;
    ~GLSampleHapPairs() override;

    int allele1(int marker, int sample) const override;
    int allele2(int marker, int sample) const override;
    int allele(int marker, int haplotype) const override;
    int nMarkers() const override { return m_viewLastMarker + 1; }
    MarkerList markers() const override { return m_viewMarkers; }
    Marker marker(int m) const override { return m_viewMarkers.marker(m); }
    // From the running sums: a copied Marker would touch its shared count,
    // which the samplers on every pool thread read at once, level by level.
    int nAlleles(int m) const override
    {
        return m_viewMarkers.sumAlleles(m + 1) - m_viewMarkers.sumAlleles(m);
    }
    virtual bool isPhased() const;

    // True at a spliced marker, else the sample's phased bit.
    bool isPhasedAt(int marker, int sample) const;

    // The view's orientation and extent (not those of the carried pairs).
    bool isReversed() const { return m_viewReversed; }
    int lastMarker() const { return m_viewLastMarker; }
    int spliceCount() const { return m_spliceCount; }
    const QList<TargRecord>& records() const { return m_records; }

protected:
    // Presented marker -> forward window marker.
    int forwardMarker(int m) const { return m_viewReversed ? m_viewLastMarker - m : m; }
    bool isSpliced(int forward) const { return forward < m_spliceCount; }

    int m_spliceCount = 0;
    bool m_viewReversed = false;
    QList<TargRecord> m_records;
    int m_viewLastMarker = -1;
    MarkerList m_viewMarkers;
};
