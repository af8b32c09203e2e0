#pragma once

#include "impute/engine/imputation/RefHapSegments.h"
#include "impute/io/model/RefHapPairs.h"
#include "impute/io/model/SampleSet.h"

#include <QList>
#include <QSharedDataPointer>
#include <QString>
#include <QVector>

#include <vector>

class ImputeOpts;
class SampleHapPairs;
class WindowData;

// A reference marker's packed alleles (the two haplotypes of sample s at
// bits s*width.. of first and second) and its first entry in the allele sums,
// for the model's inner loops.
struct RefMarkerBits
{
    const uchar* first = nullptr;
    const uchar* second = nullptr;
    int width = 0;
    int sumOffset = 0;
};

// What the imputation model needs of one window, independent of the target
// haplotype being imputed: the target markers grouped into clusters, every
// haplotype's allele sequence per cluster as a number, the per-cluster
// mismatch and switch probabilities, the reference segments between clusters
// and the interpolation weights. Built once per window and shared read-only by
// every model of the window (copies share the data).
class LSImputeData
{
public:
    LSImputeData();
    // The window's reference panel, reference haplotypes on the target markers
    // and target-to-reference map, with the options' cluster, ne and err.
    LSImputeData(const ImputeOpts& opts, const WindowData& window, const SampleHapPairs& targetView,
                 double positionScale, QString* error = nullptr);
    // refOnTarget: the reference haplotypes on the target markers;
    // targetToRef: per target marker its reference marker index (ascending);
    // targetView: the window's phased target haplotypes (read only here).
    // A window without target markers or without reference haplotypes has
    // nothing to cluster: the result is invalid and *error says why.
    LSImputeData(const RefHapPairs& refPanel, const SampleHapPairs& refOnTarget,
                 const QList<int>& targetToRef, const SampleHapPairs& targetView,
                 float cluster, float ne, float err, double positionScale,
                 QString* error = nullptr);
    ~LSImputeData();
    LSImputeData(const LSImputeData& other);
    LSImputeData& operator=(const LSImputeData& other);

    bool isValid() const;

    const RefHapPairs& refPairs() const;
    const SampleSet& targetSamples() const;
    const RefHapSegments& segments() const;
    int nClusters() const;
    int nRefHaps() const;
    // One past the last target marker of each cluster.
    int clusterEnd(int c) const;

    // Sequence numbers are 16-bit unless some cluster shows more than 65536
    // distinct sequences; then every cluster's numbers are kept in 32 bits.
    bool wideCodes() const;
    const QVector<quint16>& refSeq(int c) const;
    const QVector<quint16>& targSeq(int c) const;
    const QVector<quint32>& wideRefSeq(int c) const;
    const QVector<quint32>& wideTargSeq(int c) const;

    float clusterErr(int c) const;
    float clusterSwitch(int c) const;
    const QVector<float>& markerWeights() const;
    // Per reference marker; valid while this data lives.
    const std::vector<RefMarkerBits>& markerBits() const;

private:
    class Data;
    QSharedDataPointer<Data> d;
};
