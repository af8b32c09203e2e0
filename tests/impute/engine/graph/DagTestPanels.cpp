/*
 * Builds marker lists and haplotype pairs for graph tests, from given rows or from a seeded random
 * panel. The rows of randomPanel can go straight to hapPairs with the same allele counts, since
 * each allele drawn is below its marker's count.
 */
#include "DagTestPanels.h"

#include "impute/io/model/Marker.h"
#include "impute/io/model/SampleSet.h"

#include <random>

namespace DagTestPanels {

MarkerList markersWithAlleles(const QVector<int>& nAlleles)
{
    // The names differ, so the alleles of a marker do too; the table limits a marker to 8 alleles.
    static const char* const names[] = {"A", "C", "G", "T", "AC", "AG", "AT", "CG"};
    QList<Marker> markers;
    for (int m = 0; m < nAlleles.size(); ++m) {
        Marker marker;
        marker.setPosition(0, 1000 + m, QByteArray("m") + QByteArray::number(m));
        for (int a = 0; a < nAlleles[m]; ++a)
            marker.addAllele(names[a]);
        markers.append(marker);
    }
    return MarkerList(markers);
}

HapPairs hapPairs(const QVector<int>& nAlleles, const QVector<QVector<int>>& haplotypes, bool reverse)
{
    const MarkerList markers = markersWithAlleles(nAlleles);
    SampleSet samples;
    QList<HapPair> pairs;
    // A last row without a partner is left out: five rows give the pairs 0/1 and 2/3.
    for (int i = 0; 2 * i + 1 < haplotypes.size(); ++i) {
        samples.add(i);
        const QVector<int>& h1 = haplotypes[2 * i];
        const QVector<int>& h2 = haplotypes[2 * i + 1];
        pairs.append(HapPair(markers, samples, i, QList<int>(h1.cbegin(), h1.cend()),
                             QList<int>(h2.cbegin(), h2.cend())));
    }
    if (pairs.isEmpty())
        return HapPairs();
    return HapPairs(pairs, reverse);
}

QVector<QVector<int>> randomPanel(const QVector<int>& nAlleles, int nHaplotypes, int nFounders,
                                  unsigned seed)
{
    // The generator's sequence is fixed by the standard, and plain remainders keep a seed's panel
    // the same with every library, which standard distributions would not.
    std::mt19937 random(seed);
    const int nMarkers = nAlleles.size();
    QVector<QVector<int>> founders(nFounders, QVector<int>(nMarkers));
    for (QVector<int>& f : founders)
        for (int m = 0; m < nMarkers; ++m)
            f[m] = int(random() % unsigned(nAlleles[m]));
    QVector<QVector<int>> panel(nHaplotypes, QVector<int>(nMarkers));
    for (QVector<int>& h : panel) {
        int source = int(random() % unsigned(nFounders));
        for (int m = 0; m < nMarkers; ++m) {
            // The source can change before any marker, about once in ten, and the draw may pick
            // the same founder again.
            if (random() % 10 == 0)
                source = int(random() % unsigned(nFounders));
            h[m] = random() % 20 == 0 ? int(random() % unsigned(nAlleles[m])) : founders[source][m];
        }
    }
    return panel;
}

}  // namespace DagTestPanels
