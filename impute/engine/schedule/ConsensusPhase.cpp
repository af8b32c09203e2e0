#include "impute/engine/schedule/ConsensusPhase.h"

#include "impute/engine/threads/PoolTasks.h"

#include <QtGlobal>

#include <algorithm>
#include <utility>
#include <vector>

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

// One group's codes, read once from its pairs: pair i's alleles at marker m
// at [m * size + i]. Reading the packed pairs is the costly part, and it is
// independent per group, so it runs on the pool; the merge itself draws from
// the main thread's generator, in group order, and reads only these arrays.
template <typename Code>
struct DecodedGroup {
    int first = 0;
    int size = 0;
    std::vector<Code> x;
    std::vector<Code> y;
    // The merged pair's codes.
    std::vector<int> a1;
    std::vector<int> a2;

    void decode(const QList<HapPair>& pairs, int nMarkers)
    {
        x.resize(size_t(nMarkers) * size_t(size));
        y.resize(x.size());
        for (int i = 0; i < size; ++i) {
            const HapPair& pair = pairs.at(first + i);
            for (int m = 0; m < nMarkers; ++m) {
                x[size_t(m) * size_t(size) + size_t(i)] = Code(pair.allele1(m));
                y[size_t(m) * size_t(size) + size_t(i)] = Code(pair.allele2(m));
            }
        }
    }

    void release()
    {
        x = std::vector<Code>();
        y = std::vector<Code>();
        a1 = std::vector<int>();
        a2 = std::vector<int>();
    }
};

// 1: the pair carries genotype `target` with its haplotype-1 allele the
// larger, 0: with it the smaller, 3: another genotype.
inline int orientationCode(int x, int y, int target)
{
    if (genotypeIndex(x, y) != target)
        return OtherGenotype;
    return x > y ? 1 : 0;
}

// The merge proper, on the decoded codes. Plain arrays: this loop runs on
// the main thread for every marker of every sample.
template <typename Code>
void mergeGroup(DecodedGroup<Code>& group, const std::vector<int>& genotypeCounts,
                std::vector<int>& counts)
{
    const int nMarkers = int(genotypeCounts.size());
    const int groupSize = group.size;

    std::vector<int> codesA(size_t(groupSize), NoOrientation);
    std::vector<int> codesB(size_t(groupSize), NoOrientation);
    int* previous = codesA.data();
    int* current = codesB.data();
    int orientation = NoOrientation;
    group.a1.resize(size_t(nMarkers));
    group.a2.resize(size_t(nMarkers));

    for (int m = 0; m < nMarkers; ++m) {
        const Code* xs = group.x.data() + size_t(m) * size_t(groupSize);
        const Code* ys = group.y.data() + size_t(m) * size_t(groupSize);
        const int nGenotypes = genotypeCounts[size_t(m)];
        std::fill(counts.begin(), counts.begin() + nGenotypes, 0);
        for (int i = 0; i < groupSize; ++i) {
            const int g = genotypeIndex(xs[i], ys[i]);
            if (g < nGenotypes)
                ++counts[size_t(g)];
        }

        // Ties go to the first best index from a random circular start.
        const int start = qrand() % nGenotypes;
        int chosen = start;
        for (int k = 1; k < nGenotypes; ++k) {
            const int g = (start + k) % nGenotypes;
            if (counts[size_t(g)] > counts[size_t(chosen)])
                chosen = g;
        }

        // The first pair carrying the chosen genotype gives its orientation;
        // the lead pair when none does.
        int a1 = xs[0];
        int a2 = ys[0];
        for (int i = 0; i < groupSize; ++i) {
            if (genotypeIndex(xs[i], ys[i]) == chosen) {
                a1 = xs[i];
                a2 = ys[i];
                break;
            }
        }

        if (a1 != a2) {
            const int target = genotypeIndex(a1, a2);
            for (int i = 0; i < groupSize; ++i)
                current[i] = orientationCode(xs[i], ys[i], target);
            if (orientation != NoOrientation) {
                int same = 0;
                int differ = 0;
                for (int i = 0; i < groupSize; ++i) {
                    if (previous[i] > 1 || current[i] > 1)
                        continue;
                    if (previous[i] == current[i])
                        ++same;
                    else
                        ++differ;
                }
                bool flip = differ > same;
                if (differ == same)
                    flip = qrand() % 2 == 0;
                const int wanted = flip ? 1 - orientation : orientation;
                if ((wanted == 1) != (a1 > a2))
                    std::swap(a1, a2);
            }
            orientation = a1 >= a2 ? 1 : 0;
            std::swap(previous, current);
        }
        group.a1[size_t(m)] = a1;
        group.a2[size_t(m)] = a2;
    }
}

template <typename Code>
QList<HapPair> mergeGroups(const QList<HapPair>& pairs, const std::vector<std::pair<int, int>>& groups,
                           int nThreads)
{
    const MarkerList markers = pairs.first().markers();
    const int nMarkers = markers.nMarkers();
    std::vector<int> genotypeCounts(static_cast<size_t>(nMarkers));
    int maxGenotypes = 1;
    for (int m = 0; m < nMarkers; ++m) {
        genotypeCounts[size_t(m)] = qMax(1, markers.marker(m).genotypeCount());
        maxGenotypes = qMax(maxGenotypes, genotypeCounts[size_t(m)]);
    }
    std::vector<int> counts(static_cast<size_t>(maxGenotypes));

    QList<HapPair> result;
    result.reserve(int(groups.size()));
    // A few groups per thread at a time, so that the decoded codes stay a
    // small store whatever the number of samples.
    const size_t batchSize = size_t(2 * qMax(1, nThreads));
    std::vector<DecodedGroup<Code>> batch;
    std::vector<HapPair> merged;
    for (size_t b = 0; b < groups.size(); b += batchSize) {
        const size_t n = std::min(batchSize, groups.size() - b);
        batch.resize(n);
        merged.assign(n, HapPair());
        for (size_t k = 0; k < n; ++k) {
            batch[k].first = groups[b + k].first;
            batch[k].size = groups[b + k].second - groups[b + k].first;
        }
        PoolTasks::run(nThreads, int(n), [&](int k) {
            if (batch[size_t(k)].size > 1)
                batch[size_t(k)].decode(pairs, nMarkers);
        });
        for (DecodedGroup<Code>& group : batch) {
            if (group.size > 1)
                mergeGroup(group, genotypeCounts, counts);
        }
        PoolTasks::run(nThreads, int(n), [&](int k) {
            DecodedGroup<Code>& group = batch[size_t(k)];
            const HapPair& lead = pairs.at(group.first);
            if (group.size == 1)
                merged[size_t(k)] = lead;
            else
                merged[size_t(k)] = HapPair::fromCodes(lead.markers(), lead.samples(),
                                                       lead.sample(), group.a1.data(),
                                                       group.a2.data());
            group.release();
        });
        for (HapPair& pair : merged)
            result.append(std::move(pair));
    }
    return result;
}

}  // namespace

QList<HapPair> consensusPhase(QList<HapPair> pairs, int nThreads)
{
    if (pairs.isEmpty())
        return QList<HapPair>();
    qsrand(uint(pairs.size()));
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const HapPair& a, const HapPair& b) { return a.sample() < b.sample(); });

    // [first, end) of each sample's pairs.
    std::vector<std::pair<int, int>> groups;
    for (int first = 0; first < pairs.size();) {
        int end = first + 1;
        while (end < pairs.size() && pairs.at(end).sample() == pairs.at(first).sample())
            ++end;
        groups.emplace_back(first, end);
        first = end;
    }
    const MarkerList markers = pairs.first().markers();
    int maxAlleles = 0;
    for (int m = 0; m < markers.nMarkers(); ++m)
        maxAlleles = qMax(maxAlleles, markers.marker(m).nAlleles());
    // Codes fit a byte on almost every panel.
    if (maxAlleles <= 256)
        return mergeGroups<quint8>(pairs, groups, nThreads);
    return mergeGroups<int>(pairs, groups, nThreads);
}

QT_WARNING_POP
