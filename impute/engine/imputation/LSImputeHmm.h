#pragma once

#include "impute/engine/imputation/LSImputeData.h"
#include "impute/engine/imputation/RefHapSegments.h"
#include "impute/io/model/HapAlleleProbs.h"
#include "impute/io/model/MarkerList.h"

#include <QVector>

#include <memory>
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
    // same either way. Per worker: checkpoints cost about a tenth more time
    // in a part of the run that is small beside phasing, while keeping every
    // cluster of a 1,800-marker array window on 600 reference haplotypes
    // takes 2.5 MB on each thread.
    static constexpr qint64 DefaultStoreBudget = 1 << 20;
    LSImputeHmm(const LSImputeData& data, bool lowmem, qint64 storeBudget = DefaultStoreBudget);

    // Allele probabilities of target haplotype hap (2s + k of sample s) at
    // every reference marker; an empty result for invalid data.
    HapAlleleProbs impute(int hap);

private:
    // What the inner loops read of segment k, without going through its object.
    struct SegmentView
    {
        const int* groupOf = nullptr;
        const int* representative = nullptr;
        int nGroups = 0;
        float minProb = 0.0f;
    };

    // The state sums of cluster c (the segment after and the one before it),
    // zeroed, with the group each haplotype adds into.
    struct StateSums
    {
        float* after;
        float* before;
        const int* groupAfter;
        const int* groupBefore;
    };

    void forward(int from, int to, int hap);
    float backwardEmissions(int c, int hap);
    float stepAndStateProbabilities(int c, int slot, float stay, float jump, int hap);
    template <typename Code>
    float stepAndEmit(const Code* ref, Code target, int c, const float* f, float stay, float jump,
                      const StateSums& sums);
    void stateProbabilities(int c, int slot);
    StateSums clearedStateSums(int c);
    void normaliseStates(int c);
    int previousSlot(int hap);
    void nextSlot();
    float* fwdAt(int slot) { return fwd.get() + std::size_t(slot) * std::size_t(H); }
    float* after(int c) { return stateAfter.data() + afterAt[c]; }
    float* before(int c) { return stateBefore.data() + beforeAt[c]; }
    void alleleSums();
    void addSegmentSums(int k, const float* probs, int from, int to);
    void blendSegmentSums(int s, int from, int to);
    void collectPassing(int k, const float* pA, const float* pB);

    LSImputeData data;
    bool lowmem;
    int H;
    MarkerList markers;
    RefHapSegments segments;
    std::vector<SegmentView> views;
    QVector<float> sums;
    // Every slot is written before it is read: left unfilled, its pages are
    // first touched by the thread that runs the model, not the one making it.
    std::unique_ptr<float[]> fwd;
    std::vector<float> bwd;
    std::vector<int> slotCluster;
    // State probabilities per cluster, flat: cluster c's groups of segment
    // c + 1 start at afterAt[c], its groups of segment c at beforeAt[c].
    std::vector<float> stateAfter;
    std::vector<float> stateBefore;
    std::vector<int> afterAt;
    std::vector<int> beforeAt;
    int nSlots = 0;
    int base = -9999;
    int cur = -9999;
    // The groups passing the threshold at the current segment, in group
    // order: the sample and half of each one's representative haplotype.
    std::vector<int> passing;
    std::vector<int> passingSample;
    std::vector<int> passingHalf;
};
