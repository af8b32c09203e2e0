/*
 * Gives tests a likelihood view whose values they choose cell by cell. The constructor fills the
 * inherited markers, last marker index and samples; set and allowOnly then write to one hash
 * table, which gl reads and fillLikelihoods copies out through gl.
 */
#pragma once

#include "impute/io/model/SplicedGL.h"
#include "tests/impute/io/GenotypeFixtures.h"

#include <QHash>

// A likelihood view with chosen likelihoods per (marker, sample, ordered
// genotype); every genotype not set has likelihood 1.
class TableGL : public SplicedGL {
public:
    TableGL(int nMarkers, int nSamples, int nAlleles = 2)
    {
        QList<Marker> markers;
        for (int m = 0; m < nMarkers; ++m)
            markers.append(markerWithAlleles(nAlleles, 100 + m));
        m_viewMarkers = MarkerList(markers);
        m_viewLastMarker = nMarkers - 1;
        m_samples = makeSamples("tablegl", nSamples);
    }

    // Ordered: setting (0, 1) leaves (1, 0) as it was. A second call for the same cell replaces
    // the value.
    void set(int marker, int sample, int allele1, int allele2, float value)
    {
        m_table.insert(key(marker, sample, allele1, allele2), value);
    }
    // Likelihood 1 for the listed unordered genotypes, 0 for the others.
    void allowOnly(int marker, int sample, const QList<QPair<int, int>>& genotypes)
    {
        const int n = nAlleles(marker);
        // Zeroes the whole grid first, since a cell left out of the table would read as 1.
        for (int a = 0; a < n; ++a)
            for (int b = 0; b < n; ++b)
                set(marker, sample, a, b, 0.0f);
        for (const auto& g : genotypes) {
            set(marker, sample, g.first, g.second, 1.0f);
            set(marker, sample, g.second, g.first, 1.0f);
        }
    }

    float gl(int marker, int sample, int allele1, int allele2) const override
    {
        return m_table.value(key(marker, sample, allele1, allele2), 1.0f);
    }
    void fillLikelihoods(int marker, int sample, int nAlleles, float* cells) const override
    {
        // Row by first allele: with two alleles, (1, 0) goes to cell 2.
        for (int a = 0; a < nAlleles; ++a)
            for (int b = 0; b < nAlleles; ++b)
                cells[a * nAlleles + b] = gl(marker, sample, a, b);
    }

private:
    static quint64 key(int marker, int sample, int a1, int a2)
    {
        // Fields stay apart while alleles are below 1024 and samples below 1048576.
        return (quint64(marker) << 40) | (quint64(sample) << 20) | (quint64(a1) << 10) | quint64(a2);
    }

    QHash<quint64, float> m_table;
};
