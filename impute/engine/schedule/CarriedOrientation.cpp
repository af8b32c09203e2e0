/*
 * Counts, for each pair, the carried heterozygous markers that match its haplotypes as they stand
 * and those that match crosswise, and rebuilds the pair with exchanged haplotypes when the
 * crosswise count is larger. Genotypes and list order stay as they were.
 */
#include "impute/engine/schedule/CarriedOrientation.h"

#include "impute/io/model/SampleHapPairs.h"
#include "impute/io/model/WindowData.h"

namespace {

HapPair swapped(const HapPair& pair)
{
    const int n = pair.markers().nMarkers();
    QList<int> first, second;
    first.reserve(n);
    second.reserve(n);
    for (int m = 0; m < n; ++m) {
        first.append(pair.allele2(m));
        second.append(pair.allele1(m));
    }
    return HapPair(pair.markers(), pair.samples(), pair.sample(), first, second);
}

}  // namespace

QList<HapPair> orientToCarriedPairs(QList<HapPair> pairs, const WindowData& window)
{
    const SampleHapPairs& carried = window.carriedPairs;
    if (carried.samples().size() == 0)
        return pairs;
    const int nCarried = carried.nMarkers();
    for (HapPair& pair : pairs) {
        const int s = carried.samples().position(pair.samples().sampleAt(pair.sample()));
        if (s < 0 || nCarried > pair.markers().nMarkers())
            continue;
        int same = 0;
        int crossed = 0;
        // One index serves both sides, so the carried markers have to be the first ones of the
        // pair.
        for (int m = 0; m < nCarried; ++m) {
            const int c1 = carried.allele1(m, s);
            const int c2 = carried.allele2(m, s);
            if (c1 == c2)
                continue;
            // With carried alleles 0 and 1, a pair holding 1 and 0 counts as crossed, while 1 and
            // 1 counts for neither.
            if (pair.allele1(m) == c1 && pair.allele2(m) == c2)
                ++same;
            else if (pair.allele1(m) == c2 && pair.allele2(m) == c1)
                ++crossed;
        }
        if (crossed > same)
            pair = swapped(pair);
    }
    return pairs;
}
