/*
 * Gathers each sample's alleles at the chosen view markers into two scratch lists, which the
 * HapPair constructor then turns into one pair.
 */
#include "impute/io/model/HapPairsFromGL.h"

#include "impute/io/model/SampleHapPairs.h"

QList<HapPair> hapPairsFromGL(const MarkerList& markers, const SampleHapPairs& view,
                              const QList<int>& markerIndices)
{
    const int nMarkers = markers.nMarkers();
    Q_ASSERT(markerIndices.size() >= nMarkers);
    const SampleSet& samples = view.samples();
    QList<HapPair> pairs;
    pairs.reserve(samples.size());
    QList<int> alleles1, alleles2;
    for (int s = 0; s < samples.size(); ++s) {
        alleles1.clear();
        alleles2.clear();
        for (int j = 0; j < nMarkers; ++j) {
            // With markerIndices {4, 7}, pair marker 1 reads the view's marker 7; entries past
            // nMarkers are ignored.
            const int m = markerIndices.at(j);
            alleles1.append(view.allele1(m, s));
            alleles2.append(view.allele2(m, s));
        }
        pairs.append(HapPair(markers, samples, s, alleles1, alleles2));
    }
    return pairs;
}
