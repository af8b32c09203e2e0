/*
 * Prepares the tables that imputation reads for one window. Target markers are grouped into
 * clusters, and all later tables follow from those: sequence codes, panel segments, error and
 * switch probabilities, and interpolation weights. The constructor builds them in that order and
 * sets the valid flag last, so an early return leaves the object invalid.
 */
#include "impute/engine/imputation/LSImputeData.h"

#include "impute/engine/imputation/HapSequenceCoder.h"
#include "impute/io/model/SampleHapPairs.h"
#include "impute/io/model/WindowData.h"
#include "impute/io/streams/ImputeOpts.h"

#include <cmath>

// Reference-counted body behind the handle. Lists by cluster have nClusters entries, and those by
// reference marker have one entry per panel marker.
class LSImputeData::Data : public QSharedData
{
public:
    bool valid = false;
    RefHapPairs refPairs;
    SampleSet targetSamples;
    RefHapSegments segments;
    // Tells which pair of code lists is filled; the other pair stays empty.
    bool wide = false;
    QList<QVector<quint16>> refSeq;
    QList<QVector<quint16>> targSeq;
    QList<QVector<quint32>> wideRefSeq;
    QList<QVector<quint32>> wideTargSeq;
    QVector<float> clusterErr;
    QVector<float> clusterSwitch;
    QVector<float> markerWeight;
    QVector<int> clusterEnds;
    // Pointers into the panel records' packed bits, which must stay in place while these are used.
    std::vector<RefMarkerBits> markerBits;
    int nClusters = 0;
    int nRefHaps = 0;
};

namespace {

// Cluster ends over the target markers: a cluster spans at most maxSpan
// scaled position units from its first marker.
QVector<int> clusterEnds(const SampleHapPairs& targetView, double maxSpan, double scale)
{
    // Ends are exclusive, and a marker exactly maxSpan away still joins. With span 0.005 and
    // scaled positions 0, 0.003, 0.006, 0.009, the third marker opens a new cluster and the ends
    // are 2 and 4.
    QVector<int> ends;
    const int n = targetView.nMarkers();
    double first = n > 0 ? targetView.marker(0).position() * scale : 0.0;
    for (int i = 1; i < n; ++i) {
        const double p = targetView.marker(i).position() * scale;
        if (p - first > maxSpan) {
            ends.append(i);
            first = p;
        }
    }
    ends.append(n);
    return ends;
}

// Lossless only for codes up to 65535, which the caller checks first.
QVector<quint16> narrowed(const QVector<quint32>& codes)
{
    QVector<quint16> result(codes.size());
    for (int i = 0; i < codes.size(); ++i)
        result[i] = quint16(codes[i]);
    return result;
}

} // namespace

LSImputeData::LSImputeData() : d(new Data) {}
LSImputeData::~LSImputeData() = default;

LSImputeData::LSImputeData(const ImputeOpts& opts, const WindowData& window,
                           const SampleHapPairs& targetView, double positionScale, QString* error)
    : LSImputeData(window.refPairs, window.refPairsOnTarget, window.markerIndices, targetView,
                   opts.cluster(), opts.ne(), opts.err(), positionScale, error)
{
}
LSImputeData::LSImputeData(const LSImputeData& other) = default;
LSImputeData& LSImputeData::operator=(const LSImputeData& other) = default;

LSImputeData::LSImputeData(const RefHapPairs& refPanel, const SampleHapPairs& refOnTarget,
                           const QList<int>& targetToRef, const SampleHapPairs& targetView,
                           float cluster, float ne, float err, double positionScale,
                           QString* error)
    : d(new Data)
{
    const int nTarget = targetView.nMarkers();
    const int H = 2 * refPanel.samples().size();
    if (nTarget == 0) {
        if (error)
            *error = QStringLiteral("No target markers to impute from in this window.");
        return;
    }
    Q_ASSERT(targetToRef.size() >= nTarget);
    if (H == 0) {
        if (error)
            *error = QStringLiteral("The reference panel has no haplotypes to impute from.");
        return;
    }
    Data& x = *d;
    x.nRefHaps = H;
    x.targetSamples = targetView.samples();

    // 1. Clusters.
    x.clusterEnds = clusterEnds(targetView, double(cluster), positionScale);
    const int n = x.clusterEnds.size();
    x.nClusters = n;
    auto startOf = [&](int c) { return c == 0 ? 0 : x.clusterEnds[c - 1]; };

    // 2. Sequence codes.
    HapSequenceCoder coder(refOnTarget, targetView);
    QList<QVector<quint32>> refCodes;
    QList<QVector<quint32>> targCodes;
    int maxDistinct = 0;
    for (int c = 0; c < n; ++c) {
        QVector<quint32> refList;
        QVector<quint32> targList;
        maxDistinct = qMax(maxDistinct, coder.code(&refList, &targList, startOf(c), x.clusterEnds[c]));
        refCodes.append(refList);
        targCodes.append(targList);
    }
    // Codes start at 0, so 65536 distinct sequences still end at 65535 and fit 16 bits.
    x.wide = maxDistinct > 65536;
    if (x.wide) {
        x.wideRefSeq = refCodes;
        x.wideTargSeq = targCodes;
    } else {
        for (int c = 0; c < n; ++c) {
            x.refSeq.append(narrowed(refCodes[c]));
            x.targSeq.append(narrowed(targCodes[c]));
        }
    }

    // 3. and 4. The panel and its segments between clusters.
    x.refPairs = refPanel;
    const int R = refPanel.nMarkers();
    auto first = [&](int c) { return targetToRef[startOf(c)]; };
    auto last = [&](int c) { return targetToRef[x.clusterEnds[c] - 1]; };
    // Segment k runs from the first marker of cluster k-1 through the last of cluster k, so
    // neighbours overlap in the cluster they share; the outer two reach the panel's edges. If
    // target markers map to 2, 3, 7, 9 in two clusters of two and R is 12, the starts are 0, 2, 7
    // and the ends 4, 10, 12.
    QVector<int> starts(n + 1);
    QVector<int> ends(n + 1);
    starts[0] = 0;
    ends[0] = last(0) + 1;
    for (int k = 1; k < n; ++k) {
        starts[k] = first(k - 1);
        ends[k] = last(k) + 1;
    }
    starts[n] = first(n - 1);
    ends[n] = R;
    x.segments = RefHapSegments(refPanel, starts, ends);

    // 5. Mismatch probabilities.
    x.clusterErr.resize(n);
    for (int c = 0; c < n; ++c) {
        // Grows with the number of markers in the cluster, since a mismatch at any of them breaks
        // the match, and is capped at one half.
        const float e = float(x.clusterEnds[c] - startOf(c)) * err;
        x.clusterErr[c] = e > 0.5f ? 0.5f : e;
    }

    // 6. Switch probabilities from the distance between cluster midpoints.
    auto refPos = [&](int j) { return qint64(refPanel.marker(j).position()); };
    // Negative, so that the exponential below decays with distance; a larger panel makes switches
    // rarer.
    const double A = double(ne) * -0.04 / H;
    x.clusterSwitch = QVector<float>(n, 0.0f);
    qint64 prevMid = 0;
    for (int c = 0; c < n; ++c) {
        // The positions are 64-bit, so their sum cannot overflow before halving.
        const qint64 mid = (refPos(first(c)) + refPos(last(c))) / 2;
        if (c > 0) {
            // The floor keeps the distance positive when two midpoints coincide, so the exponent
            // never becomes zero through distance alone.
            const double dist = qMax(std::fabs(mid * positionScale - prevMid * positionScale), 1e-7);
            // This is 1 - exp(dist * A), and expm1f keeps precision when the product is tiny. With
            // ne 1000000, H 1000 and distance 0.01, the product is -0.4 and the probability about
            // 0.33. Cluster 0 has no predecessor and keeps 0.
            x.clusterSwitch[c] = -expm1f(float(dist * A));
        }
        prevMid = mid;
    }

    // 7. Interpolation weights, linear in the cumulative map between clusters.
    QVector<double> map(R, 0.0);
    // Each step adds at least 1e-7, so the map strictly increases and the divisor in the weights
    // below stays above zero.
    for (int j = 1; j < R; ++j)
        map[j] = map[j - 1]
                 + qMax(std::fabs(refPos(j) * positionScale - refPos(j - 1) * positionScale), 1e-7);
    x.markerWeight = QVector<float>(R, 0.0f);
    // The weight is the share of the cluster on the left: 1 inside it, then falling towards the
    // first marker of the next cluster. With clusters at markers 2-3 and from 7, on an even map,
    // markers 4, 5, 6 get 0.75, 0.5, 0.25. Markers before the first cluster, and from the last
    // cluster's first marker on, keep 0.
    for (int s = 1; s < n; ++s) {
        const int a = starts[s];
        const int b = ends[s - 1];
        const int e = starts[s + 1];
        for (int j = a; j < b; ++j)
            x.markerWeight[j] = 1.0f;
        for (int j = b; j < e; ++j)
            x.markerWeight[j] = float((map[e] - map[j]) / (map[e] - map[b - 1]));
    }

    // 8. Every reference marker's bits, read in place.
    const MarkerList& markers = refPanel.markers();
    x.markerBits.resize(std::size_t(R));
    for (int j = 0; j < R; ++j) {
        const RefRecord& record = refPanel.records().at(j);
        RefMarkerBits& bits = x.markerBits[std::size_t(j)];
        bits.first = record.allele1Bits();
        bits.second = record.allele2Bits();
        bits.width = record.bitsPerAllele();
        // Where this marker's alleles begin in an array holding all markers' alleles end to end.
        bits.sumOffset = markers.sumAlleles(j);
    }
    x.valid = true;
}

bool LSImputeData::isValid() const { return d->valid; }
const RefHapPairs& LSImputeData::refPairs() const { return d->refPairs; }
const SampleSet& LSImputeData::targetSamples() const { return d->targetSamples; }
const RefHapSegments& LSImputeData::segments() const { return d->segments; }
int LSImputeData::nClusters() const { return d->nClusters; }
int LSImputeData::nRefHaps() const { return d->nRefHaps; }
// Exclusive, and counted in target markers rather than panel markers.
int LSImputeData::clusterEnd(int c) const { return d->clusterEnds[c]; }
// Ask this before fetching codes: the 16-bit lists are empty when it is true, and the wide lists
// when it is false.
bool LSImputeData::wideCodes() const { return d->wide; }
const QVector<quint16>& LSImputeData::refSeq(int c) const { return d->refSeq[c]; }
const QVector<quint16>& LSImputeData::targSeq(int c) const { return d->targSeq[c]; }
const QVector<quint32>& LSImputeData::wideRefSeq(int c) const { return d->wideRefSeq[c]; }
const QVector<quint32>& LSImputeData::wideTargSeq(int c) const { return d->wideTargSeq[c]; }
float LSImputeData::clusterErr(int c) const { return d->clusterErr[c]; }
float LSImputeData::clusterSwitch(int c) const { return d->clusterSwitch[c]; }
const QVector<float>& LSImputeData::markerWeights() const { return d->markerWeight; }
const std::vector<RefMarkerBits>& LSImputeData::markerBits() const { return d->markerBits; }
