#include "impute/engine/schedule/ConsensusPhase.h"

#include <QVector>
#include <QtGlobal>

#include <algorithm>

// The main thread's generator is Qt's qsrand/qrand by design: runs must
// reproduce the same random sequence.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

namespace {

// No heterozygous marker seen yet in the group.
const int NoOrientation = 4;
// The pair does not carry the consensus genotype.
const int OtherGenotype = 3;

int genotypeIndex(int x, int y)
{
    const int hi = qMax(x, y);
    const int lo = qMin(x, y);
    return hi * (hi + 1) / 2 + lo;
}

// 1: the pair carries {a1, a2} with its haplotype-1 allele the larger,
// 0: with it the smaller, 3: another genotype.
int orientationCode(const HapPair& pair, int m, int a1, int a2)
{
    const int x = pair.allele1(m);
    const int y = pair.allele2(m);
    if (genotypeIndex(x, y) != genotypeIndex(a1, a2))
        return OtherGenotype;
    return x > y ? 1 : 0;
}

HapPair mergeGroup(const QList<HapPair>& pairs, int first, int end)
{
    const HapPair& lead = pairs.at(first);
    const MarkerList markers = lead.markers();
    const int nMarkers = markers.nMarkers();
    const int groupSize = end - first;

    QVector<int> previous(groupSize, NoOrientation);
    QVector<int> current(groupSize, NoOrientation);
    QVector<int> counts;
    int orientation = NoOrientation;
    QList<int> alleles1, alleles2;
    alleles1.reserve(nMarkers);
    alleles2.reserve(nMarkers);

    for (int m = 0; m < nMarkers; ++m) {
        const int nGenotypes = qMax(1, markers.marker(m).genotypeCount());
        counts.fill(0, nGenotypes);
        for (int i = first; i < end; ++i) {
            const int g = genotypeIndex(pairs.at(i).allele1(m), pairs.at(i).allele2(m));
            if (g < nGenotypes)
                ++counts[g];
        }

        // Ties go to the first best index from a random circular start.
        const int start = qrand() % nGenotypes;
        int chosen = start;
        for (int k = 1; k < nGenotypes; ++k) {
            const int g = (start + k) % nGenotypes;
            if (counts.at(g) > counts.at(chosen))
                chosen = g;
        }

        int a1 = lead.allele1(m);
        int a2 = lead.allele2(m);
        for (int i = first; i < end; ++i) {
            const HapPair& pair = pairs.at(i);
            if (genotypeIndex(pair.allele1(m), pair.allele2(m)) == chosen) {
                a1 = pair.allele1(m);
                a2 = pair.allele2(m);
                break;
            }
        }

        if (a1 != a2) {
            for (int i = 0; i < groupSize; ++i)
                current[i] = orientationCode(pairs.at(first + i), m, a1, a2);
            if (orientation != NoOrientation) {
                int same = 0;
                int differ = 0;
                for (int i = 0; i < groupSize; ++i) {
                    if (previous.at(i) > 1 || current.at(i) > 1)
                        continue;
                    if (previous.at(i) == current.at(i))
                        ++same;
                    else
                        ++differ;
                }
                bool flip = differ > same;
                if (differ == same)
                    flip = qrand() % 2 == 0;
                const int target = flip ? 1 - orientation : orientation;
                if ((target == 1) != (a1 > a2))
                    std::swap(a1, a2);
            }
            orientation = a1 >= a2 ? 1 : 0;
            std::swap(previous, current);
        }
        alleles1.append(a1);
        alleles2.append(a2);
    }
    return HapPair(markers, lead.samples(), lead.sample(), alleles1, alleles2);
}

}  // namespace

QList<HapPair> consensusPhase(QList<HapPair> pairs)
{
    QList<HapPair> result;
    if (pairs.isEmpty())
        return result;
    qsrand(uint(pairs.size()));
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const HapPair& a, const HapPair& b) { return a.sample() < b.sample(); });

    for (int first = 0; first < pairs.size();) {
        int end = first + 1;
        while (end < pairs.size() && pairs.at(end).sample() == pairs.at(first).sample())
            ++end;
        if (end - first == 1)
            result.append(pairs.at(first));
        else
            result.append(mergeGroup(pairs, first, end));
        first = end;
    }
    return result;
}

QT_WARNING_POP
