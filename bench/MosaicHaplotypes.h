#pragma once

#include <QList>
#include <QVector>

#include <random>

// Simulated haplotypes as mosaics of ancestral haplotypes: each copies one
// ancestor, switching with probability 0.02 per marker, with mutations at
// rate 0.002. Markers are biallelic with skewed ancestral frequencies.
class MosaicHaplotypes {
public:
    MosaicHaplotypes(std::mt19937& random, int nAncestors, int nMarkers)
        : m_random(random), m_ancestors(nAncestors, QVector<int>(nMarkers))
    {
        for (int m = 0; m < nMarkers; ++m) {
            const double freq = 0.02 + 0.48 * m_uniform(m_random) * m_uniform(m_random);
            for (QVector<int>& a : m_ancestors)
                a[m] = m_uniform(m_random) < freq ? 1 : 0;
        }
    }

    QList<int> next()
    {
        const int nAncestors = m_ancestors.size();
        const int nMarkers = m_ancestors.first().size();
        QList<int> alleles;
        int source = int(m_random() % nAncestors);
        for (int m = 0; m < nMarkers; ++m) {
            if (m_uniform(m_random) < 0.02)
                source = int(m_random() % nAncestors);
            const int a = m_ancestors[source][m];
            alleles.append(m_uniform(m_random) < 0.002 ? 1 - a : a);
        }
        return alleles;
    }

private:
    std::mt19937& m_random;
    std::uniform_real_distribution<double> m_uniform{0.0, 1.0};
    QVector<QVector<int>> m_ancestors;
};
