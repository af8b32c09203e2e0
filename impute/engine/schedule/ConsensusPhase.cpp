#include "impute/engine/schedule/ConsensusPhase.h"

#include "impute/engine/threads/PoolTasks.h"
#include "impute/io/model/PackedBits.h"

#include <QtAlgorithms>
#include <QtGlobal>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

// The main thread's generator is Qt's qsrand/qrand by design: runs must
// reproduce the same random sequence.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

namespace {

// No heterozygous marker seen yet in the group.
const int NoOrientation = 4;

int genotypeIndex(int x, int y)
{
    const int hi = qMax(x, y);
    const int lo = qMin(x, y);
    return hi * (hi + 1) / 2 + lo;
}

// The pairs of one group at one marker, by genotype: the genotype, the
// codes of the first pair carrying it and two bit sets over the group's
// pairs: which carry it, and which of those hold the larger allele on
// haplotype 1.
struct GenotypeClass {
    int genotype;
    int x;
    int y;
};

// One group read once from its packed pairs. Reading is the costly part and
// independent per group, so it runs on the pool; the merge itself draws
// from the main thread's generator, in group order, and then needs only a
// few word operations per marker.
class DecodedGroup {
public:
    // The group's pairs, loaded on the pool for the batch it is in.
    QList<HapPair> pairs;
    int size = 0;
    // The merged pair's codes.
    std::vector<int> a1;
    std::vector<int> a2;

    int nWords() const { return (size + 63) / 64; }
    int classBegin(int m) const { return m_classStarts[size_t(m)]; }
    int classEnd(int m) const { return m_classStarts[size_t(m) + 1]; }
    const GenotypeClass& genotypeClass(int c) const { return m_classes[size_t(c)]; }
    const quint64* carriers(int c) const { return m_bits.data() + size_t(c) * 2 * size_t(nWords()); }
    const quint64* larger(int c) const { return carriers(c) + nWords(); }

    // Classes of a marker are numbered in order of their first pair, so the
    // group's first pair carries the marker's first class.
    void decode(int nMarkers)
    {
        const int words = nWords();
        m_classStarts.assign(size_t(nMarkers) + 1, 0);
        m_classes.clear();
        m_bits.clear();
        // The pairs' bits and bit offsets looked up once, not per marker and
        // pair: the loop reads the pairs column by column.
        std::vector<const uchar*> bits1(static_cast<size_t>(size));
        std::vector<const uchar*> bits2(static_cast<size_t>(size));
        std::vector<const int*> offsets(static_cast<size_t>(size));
        for (int i = 0; i < size; ++i) {
            const HapPair& pair = pairs.at(i);
            bits1[size_t(i)] = reinterpret_cast<const uchar*>(pair.haplotype1().bits());
            bits2[size_t(i)] = reinterpret_cast<const uchar*>(pair.haplotype2().bits());
            offsets[size_t(i)] = pair.markers().haplotypeBitOffsets();
        }
        for (int m = 0; m < nMarkers; ++m) {
            const int begin = int(m_classes.size());
            for (int i = 0; i < size; ++i) {
                const int lo = offsets[size_t(i)][m];
                const int width = offsets[size_t(i)][m + 1] - lo;
                const int x = readBitField(bits1[size_t(i)], lo, width);
                const int y = readBitField(bits2[size_t(i)], lo, width);
                const int g = genotypeIndex(x, y);
                int c = begin;
                while (c < int(m_classes.size()) && m_classes[size_t(c)].genotype != g)
                    ++c;
                if (c == int(m_classes.size())) {
                    m_classes.push_back({g, x, y});
                    m_bits.resize(m_bits.size() + 2 * size_t(words), 0);
                }
                quint64* bits = m_bits.data() + size_t(c) * 2 * size_t(words);
                const quint64 bit = quint64(1) << (i & 63);
                bits[i >> 6] |= bit;
                if (x > y)
                    bits[words + (i >> 6)] |= bit;
            }
            m_classStarts[size_t(m) + 1] = int(m_classes.size());
        }
    }

    void release()
    {
        m_classStarts = std::vector<int>();
        m_classes = std::vector<GenotypeClass>();
        m_bits = std::vector<quint64>();
        a1 = std::vector<int>();
        a2 = std::vector<int>();
        pairs = QList<HapPair>();
    }

private:
    std::vector<int> m_classStarts;
    std::vector<GenotypeClass> m_classes;
    std::vector<quint64> m_bits;  // per class: carriers, then larger
};

// The merge proper, on the decoded classes: per marker the genotype most
// pairs carry (ties to the first from a random circular start), oriented by
// the majority phase against the previous heterozygous marker.
void mergeGroup(DecodedGroup& group, const std::vector<int>& genotypeCounts)
{
    const int nMarkers = int(genotypeCounts.size());
    const int words = group.nWords();
    // The carriers and larger-allele sets of the previous heterozygous
    // marker's genotype: the pairs whose orientation code there is 0 or 1.
    std::vector<quint64> previous(2 * size_t(words), 0);
    int orientation = NoOrientation;
    group.a1.resize(size_t(nMarkers));
    group.a2.resize(size_t(nMarkers));

    for (int m = 0; m < nMarkers; ++m) {
        const int nGenotypes = genotypeCounts[size_t(m)];
        const int start = qrand() % nGenotypes;
        // The first genotype in circular order from start with the largest
        // count; start itself when no pair carries a counted genotype.
        int chosenClass = -1;
        int best = 0;
        int bestOffset = 0;
        for (int c = group.classBegin(m); c < group.classEnd(m); ++c) {
            const int g = group.genotypeClass(c).genotype;
            if (g >= nGenotypes)
                continue;
            int count = 0;
            const quint64* carriers = group.carriers(c);
            for (int w = 0; w < words; ++w)
                count += qPopulationCount(carriers[w]);
            const int offset = (g - start + nGenotypes) % nGenotypes;
            if (count > best || (count == best && offset < bestOffset)) {
                chosenClass = c;
                best = count;
                bestOffset = offset;
            }
        }
        // Without a carrier of the chosen genotype the lead pair's codes
        // stand, and so does its class.
        const int c = chosenClass >= 0 ? chosenClass : group.classBegin(m);
        int a1 = group.genotypeClass(c).x;
        int a2 = group.genotypeClass(c).y;

        if (a1 != a2) {
            const quint64* carriers = group.carriers(c);
            const quint64* larger = group.larger(c);
            if (orientation != NoOrientation) {
                int same = 0;
                int differ = 0;
                for (int w = 0; w < words; ++w) {
                    const quint64 both = carriers[w] & previous[size_t(w)];
                    const quint64 changed = larger[w] ^ previous[size_t(words + w)];
                    same += qPopulationCount(both & ~changed);
                    differ += qPopulationCount(both & changed);
                }
                bool flip = differ > same;
                if (differ == same)
                    flip = qrand() % 2 == 0;
                const int wanted = flip ? 1 - orientation : orientation;
                if ((wanted == 1) != (a1 > a2))
                    std::swap(a1, a2);
            }
            orientation = a1 >= a2 ? 1 : 0;
            std::copy(carriers, carriers + words, previous.begin());
            std::copy(larger, larger + words, previous.begin() + words);
        }
        group.a1[size_t(m)] = a1;
        group.a2[size_t(m)] = a2;
    }
}

// groupPairs(k) gives group k's pairs, on any pool thread.
QList<HapPair> mergeGroups(const MarkerList& markers, int nGroups,
                           const std::function<QList<HapPair>(int)>& groupPairs, int nThreads)
{
    const int nMarkers = markers.nMarkers();
    std::vector<int> genotypeCounts(static_cast<size_t>(nMarkers));
    for (int m = 0; m < nMarkers; ++m)
        genotypeCounts[size_t(m)] = qMax(1, markers.marker(m).genotypeCount());

    QList<HapPair> result;
    result.reserve(nGroups);
    // A few groups per thread at a time, so that the decoded groups stay a
    // small store whatever the number of samples.
    const int batchSize = 2 * qMax(1, nThreads);
    std::vector<DecodedGroup> batch;
    std::vector<HapPair> merged;
    for (int b = 0; b < nGroups; b += batchSize) {
        const int n = std::min(batchSize, nGroups - b);
        batch.resize(size_t(n));
        merged.assign(size_t(n), HapPair());
        PoolTasks::run(nThreads, n, [&](int k) {
            DecodedGroup& group = batch[size_t(k)];
            group.pairs = groupPairs(b + k);
            group.size = group.pairs.size();
            if (group.size > 1)
                group.decode(nMarkers);
        });
        for (DecodedGroup& group : batch) {
            if (group.size > 1)
                mergeGroup(group, genotypeCounts);
        }
        PoolTasks::run(nThreads, n, [&](int k) {
            DecodedGroup& group = batch[size_t(k)];
            const HapPair& lead = group.pairs.first();
            if (group.size == 1)
                merged[size_t(k)] = lead;
            else
                merged[size_t(k)] = HapPair::fromCodes(lead.markers(), lead.samples(),
                                                       lead.sample(), group.a1.data(),
                                                       group.a2.data());
            group.release();
        });
        // Packed on the pool, kept for the iterations to come.
        for (const HapPair& pair : merged)
            result.append(HapPair::localCopy(pair));
    }
    return result;
}

}  // namespace

QList<HapPair> consensusPhaseOf(const PairArchive& archive, int nThreads)
{
    if (archive.isEmpty())
        return QList<HapPair>();
    qsrand(uint(archive.size()));
    const QList<int> samples = archive.samples();
    return mergeGroups(archive.markersOf(samples.first()), samples.size(),
                       [&](int k) { return archive.pairsOf(samples.at(k)); }, nThreads);
}

QT_WARNING_POP
