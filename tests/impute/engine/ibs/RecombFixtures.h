#pragma once

// Small windows for the identity-by-state and recombination sampler tests:
// haplotypes as allele tables, a prefix-tree graph over them (every
// haplotype has a path) and a target view of genotype calls.
#include "impute/engine/graph/DagLevel.h"
#include "impute/engine/graph/ImmutableDag.h"
#include "impute/engine/ibs/IbsSegment.h"
#include "impute/io/model/HapPair.h"
#include "impute/io/model/MarkerList.h"
#include "impute/io/model/SampleHapPairs.h"
#include "impute/io/model/SampleSet.h"
#include "impute/io/model/SplicedGL.h"
#include "impute/io/model/StreamRecord.h"
#include "impute/io/model/TargRecord.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QPair>

#include <ostream>
#include <vector>

inline void PrintTo(const IbsSegment& s, std::ostream* os)
{
    *os << "{hap " << s.hap << ", " << s.start << ".." << s.end << "}";
}

namespace recomb_test {

using Matrix = std::vector<std::vector<int>>;  // [marker][haplotype]

inline SampleSet samplesOf(int n)
{
    SampleSet set;
    for (int s = 0; s < n; ++s)
        set.add(s);
    return set;
}

inline MarkerList markersOf(int nMarkers, int nAlleles = 2)
{
    QList<Marker> markers;
    for (int m = 0; m < nMarkers; ++m) {
        Marker marker;
        marker.setPosition(0, 1000 + 10 * m, QByteArray());
        for (int a = 0; a < nAlleles; ++a)
            marker.addAllele(QByteArray(1, "ACGT"[a]));
        markers.append(marker);
    }
    return MarkerList(markers);
}

inline SampleHapPairs pairsOf(const MarkerList& markers, const SampleSet& samples, const Matrix& haps)
{
    QList<HapPair> pairs;
    for (int s = 0; s < samples.size(); ++s) {
        QList<int> a1, a2;
        for (const std::vector<int>& row : haps) {
            a1.append(row[2 * s]);
            a2.append(row[2 * s + 1]);
        }
        pairs.append(HapPair(markers, samples, s, a1, a2));
    }
    return SampleHapPairs(samples, pairs, false);
}

// One node per distinct prefix: edges in order of first use by haplotype
// index, each edge entering its own child node, weighted by haplotype count.
inline ImmutableDag prefixTreeDag(const MarkerList& markers, const Matrix& haps)
{
    const int H = haps.empty() ? 0 : int(haps.front().size());
    std::vector<int> node(H, 0);
    QList<DagLevel> levels;
    for (const std::vector<int>& row : haps) {
        QVector<int> parents, children, symbols;
        QVector<float> weights;
        QHash<QPair<int, int>, int> edgeOf;
        for (int h = 0; h < H; ++h) {
            const QPair<int, int> key(node[h], row[h]);
            auto it = edgeOf.constFind(key);
            if (it == edgeOf.constEnd()) {
                it = edgeOf.insert(key, parents.size());
                parents.append(node[h]);
                children.append(parents.size() - 1);
                symbols.append(row[h]);
                weights.append(0.0f);
            }
            weights[it.value()] += 1.0f;
            node[h] = it.value();
        }
        levels.append(DagLevel(parents, children, symbols, weights));
    }
    return ImmutableDag(markers, levels);
}

struct Call {
    int a1;
    int a2;
    bool phased;
};

// calls[m][s]: the genotype of sample s at marker m.
inline SplicedGL targetView(const SampleSet& samples, const std::vector<std::vector<Call>>& calls)
{
    QList<TargRecord> records;
    for (size_t m = 0; m < calls.size(); ++m) {
        StreamRecord r;
        r.chrom = "1";
        r.pos = 1000 + 10 * int(m);
        r.alleles = {"A", "C"};
        for (const Call& c : calls[m]) {
            r.allele1.append(c.a1);
            r.allele2.append(c.a2);
            r.phased.append(c.phased);
        }
        TargRecord record(samples);
        EXPECT_TRUE(record.fromStreamRecord(r));
        records.append(record);
    }
    return SplicedGL(samples, records);
}

// Unphased calls of every sample from its two haplotypes.
inline std::vector<std::vector<Call>> callsOf(const Matrix& haps, bool phased = false)
{
    std::vector<std::vector<Call>> calls;
    for (const std::vector<int>& row : haps) {
        std::vector<Call> line;
        for (size_t h = 0; h + 1 < row.size(); h += 2)
            line.push_back({row[h], row[h + 1], phased});
        calls.push_back(line);
    }
    return calls;
}

}  // namespace recomb_test
