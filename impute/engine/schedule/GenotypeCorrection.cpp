/*
 * Replaces genotypes that the range rules out by the alleles it calls. Pairs are taken in list
 * order: the changes are planned against the pair as it came, and it is rebuilt only when there is
 * at least one. Random draws are used up along the way, so the result depends on the order of
 * pairs and markers as well as on the seed.
 */
#include "impute/engine/schedule/GenotypeCorrection.h"

#include "impute/engine/schedule/GenotypeChange.h"
#include "impute/io/model/GLRange.h"

#include <QtGlobal>

#include <utility>

// The main thread's generator is Qt's qsrand/qrand by design: runs must
// reproduce the same random sequence.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

namespace {

QList<GenotypeChange> plannedChanges(const HapPair& pair, const GLRange& range)
{
    QList<GenotypeChange> changes;
    const int s = pair.sample();
    // Outside the range nothing is known, so nothing changes there.
    const int first = qMax(0, range.start());
    const int end = qMin(range.end(), pair.markers().nMarkers());
    for (int k = first; k < end; ++k) {
        const float g = range.gl(k, s, pair.allele1(k), pair.allele2(k));
        if (!(g <= 0.0f))
            continue;  // possible, or not a number
        int x = range.allele1(k, s);
        int y = range.allele2(k, s);
        // Skipped before the draw below, so a marker with a missing allele uses up no random
        // number.
        if (x < 0 || y < 0)
            continue;
        // The phase test comes first so that a phased call draws nothing; a homozygous unphased
        // call does draw, and dropping that draw would shift the later ones.
        if (!range.isPhased(k, s) && (qrand() & 1))
            std::swap(x, y);
        changes.append(GenotypeChange(k, x, y));
    }
    return changes;
}

HapPair corrected(const HapPair& pair, const QList<GenotypeChange>& changes)
{
    const int n = pair.markers().nMarkers();
    QList<int> alleles1, alleles2;
    alleles1.reserve(n);
    alleles2.reserve(n);
    for (int m = 0; m < n; ++m) {
        alleles1.append(pair.allele1(m));
        alleles2.append(pair.allele2(m));
    }
    for (const GenotypeChange& change : changes) {
        alleles1[change.marker()] = change.allele1();
        alleles2[change.marker()] = change.allele2();
    }
    return HapPair(pair.markers(), pair.samples(), pair.sample(), alleles1, alleles2);
}

}  // namespace

void correctGenotypes(QList<HapPair>& pairs, const GLRange& range, unsigned int seed)
{
    // Seeding on each call keeps earlier draws on this thread from affecting the result.
    qsrand(seed);
    for (int i = 0; i < pairs.size(); ++i) {
        const HapPair pair = pairs.at(i);
        const QList<GenotypeChange> changes = plannedChanges(pair, range);
        if (!changes.isEmpty())
            pairs[i] = corrected(pair, changes);
    }
}

QT_WARNING_POP
