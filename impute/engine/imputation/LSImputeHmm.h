#pragma once

#include "impute/engine/imputation/LSImputeData.h"
#include "impute/engine/imputation/RefHapSegments.h"
#include "impute/io/HapAlleleProbs.h"
#include "impute/io/MarkerList.h"

#include <QList>
#include <QVector>

#include <vector>

// Haplotype-copying model over the marker clusters of one window: the state is
// the reference haplotype being copied. Imputes one target haplotype at every
// reference marker. One model per worker thread; the data is shared.
class LSImputeHmm
{
public:
    // In low-memory mode the forward values of every cluster are still kept
    // when they fit storeBudget bytes; otherwise a few checkpoints are kept
    // and the stretches behind them are computed again. The results are the
    // same either way.
    static constexpr qint64 DefaultStoreBudget = 8 << 20;
    LSImputeHmm(const LSImputeData& data, bool lowmem, qint64 storeBudget = DefaultStoreBudget);

    // Allele probabilities of target haplotype hap (2s + k of sample s) at
    // every reference marker; an empty result for invalid data.
    HapAlleleProbs impute(int hap);

private:
    void forward(int from, int to, int hap);
    void backward(int c, int hap);
    void stateProbabilities(int c, int slot);
    int previousSlot(int hap);
    void nextSlot();
    void alleleSums();
    void firstSegmentSums();
    void interiorSegmentSums(int s);
    void lastSegmentSums();
    void addSegmentSums(int k, const QVector<float>& probs, int from, int to);
    float threshold(int k) const;
    void collectPassing(const QVector<float>& pA, const QVector<float>& pB, float minProb);

    LSImputeData data;
    bool lowmem;
    int H;
    MarkerList markers;
    QVector<float> sums;
    QList<QVector<float>> fwd;
    QVector<float> bwd;
    QVector<int> slotCluster;
    RefHapSegments segments;
    QList<QVector<float>> stateAfter;
    QList<QVector<float>> stateBefore;
    int base = -9999;
    int cur = -9999;
    // The groups passing the threshold at the current segment, in group order.
    std::vector<int> passing;
};
