#pragma once

// Builds the containers of an imputation window from plain allele tables.
#include "impute/engine/imputation/LSImputeData.h"
#include "impute/io/model/HapPair.h"
#include "impute/io/model/MarkerList.h"
#include "impute/io/model/RefHapPairs.h"
#include "impute/io/model/RefRecord.h"
#include "impute/io/model/SampleHapPairs.h"
#include "impute/io/model/SampleSet.h"
#include "impute/io/model/StreamRecord.h"

#include <gtest/gtest.h>

#include <vector>

namespace lsimpute_test {

using Matrix = std::vector<std::vector<int>>; // [marker][haplotype]

// A window as the imputation sees it: a reference panel over all reference
// markers and phased target haplotypes on the typed subset of them.
struct Window
{
    std::vector<int> positions;    // per reference marker
    std::vector<int> nAlleles;     // per reference marker
    Matrix ref;                    // [reference marker][reference haplotype]
    std::vector<int> targetToRef;  // per target marker
    Matrix target;                 // [target marker][target haplotype]
};

inline SampleSet samplesOf(int n)
{
    SampleSet set;
    for (int s = 0; s < n; ++s)
        set.add(s);
    return set;
}

inline QList<HapPair> pairsOf(const MarkerList& markers, const SampleSet& samples, const Matrix& alleles)
{
    QList<HapPair> pairs;
    for (int s = 0; s < samples.size(); ++s) {
        QList<int> a1, a2;
        for (const std::vector<int>& row : alleles) {
            a1.append(row[2 * s]);
            a2.append(row[2 * s + 1]);
        }
        pairs.append(HapPair(markers, samples, s, a1, a2));
    }
    return pairs;
}

// The containers built from a Window, as the window set-up would hand them over.
struct Built
{
    RefHapPairs panel;
    SampleHapPairs refOnTarget;
    SampleHapPairs targetView;
    QList<int> targetToRef;

    explicit Built(const Window& w)
    {
        const int H = int(w.ref.front().size());
        const SampleSet refSamples = samplesOf(H / 2);
        QList<RefRecord> records;
        for (size_t j = 0; j < w.positions.size(); ++j) {
            StreamRecord s;
            s.chrom = "1";
            s.pos = w.positions[j];
            for (int a = 0; a < w.nAlleles[j]; ++a)
                s.alleles.append(QByteArray(1, "ACGT"[a]));
            for (int h = 0; h < H; h += 2) {
                s.allele1.append(w.ref[j][h]);
                s.allele2.append(w.ref[j][h + 1]);
                s.phased.append(true);
            }
            RefRecord record(refSamples);
            EXPECT_TRUE(record.fromStreamRecord(s));
            records.append(record);
        }
        panel = RefHapPairs(refSamples, records);
        QList<Marker> typed;
        Matrix refTyped;
        for (int j : w.targetToRef) {
            typed.append(records[j]);
            refTyped.push_back(w.ref[j]);
            targetToRef.append(j);
        }
        const MarkerList targetMarkers(typed);
        refOnTarget = SampleHapPairs(refSamples, pairsOf(targetMarkers, refSamples, refTyped), false);
        const SampleSet targSamples = samplesOf(int(w.target.front().size()) / 2);
        targetView = SampleHapPairs(targSamples, pairsOf(targetMarkers, targSamples, w.target), false);
    }

    LSImputeData data(float cluster = 0.005f, float ne = 1000000.0f, float err = 0.0001f) const
    {
        QString error;
        LSImputeData d(panel, refOnTarget, targetToRef, targetView, cluster, ne, err, 1e-6, &error);
        EXPECT_TRUE(d.isValid()) << error.toStdString();
        return d;
    }
};

// Biallelic window: all reference markers typed unless `typed` says otherwise.
inline Window windowOf(const std::vector<int>& positions, const Matrix& ref, const std::vector<int>& typed,
                const Matrix& target)
{
    Window w;
    w.positions = positions;
    w.nAlleles.assign(positions.size(), 2);
    w.ref = ref;
    w.targetToRef = typed;
    w.target = target;
    return w;
}

} // namespace lsimpute_test
