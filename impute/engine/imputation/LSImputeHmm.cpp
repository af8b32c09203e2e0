#include "impute/engine/imputation/LSImputeHmm.h"

#include <cmath>

namespace {

// Emission of cluster c: 1 - err where the reference sequence equals the
// target's, err elsewhere. These loops take most of the model's time. The
// values are made in one loop without a branch (the match pattern is
// irregular, so a branch mispredicts often) that the compiler vectorises,
// and summed in a second loop in index order, which keeps the sum's bits.
template <typename Code>
void emissions(const Code* ref, Code target, float match, float mismatch, float* out, int H)
{
    for (int i = 0; i < H; ++i)
        out[i] = ref[i] == target ? match : mismatch;
}

float sumInOrder(const float* values, int H)
{
    float sum = 0.0f;
    for (int i = 0; i < H; ++i)
        sum += values[i];
    return sum;
}

template <typename Code>
float forwardFirst(const Code* ref, Code target, float match, float mismatch, float* out, int H)
{
    emissions(ref, target, match, mismatch, out, H);
    return sumInOrder(out, H);
}

template <typename Code>
float forwardNext(const Code* ref, Code target, float match, float mismatch, const float* prev,
                  float stay, float jump, float* out, int H)
{
    for (int i = 0; i < H; ++i)
        out[i] = (ref[i] == target ? match : mismatch) * (stay * prev[i] + jump);
    return sumInOrder(out, H);
}

template <typename Code>
float backwardEmit(const Code* ref, Code target, float match, float mismatch, float* bwd, int H)
{
    for (int i = 0; i < H; ++i)
        bwd[i] = (ref[i] == target ? match : mismatch) * bwd[i];
    return sumInOrder(bwd, H);
}

} // namespace

LSImputeHmm::LSImputeHmm(const LSImputeData& data, bool lowmem, qint64 storeBudget)
    : data(data), lowmem(lowmem), H(data.nRefHaps()), markers(data.refPairs().markers()),
      segments(data.segments())
{
    const int n = data.nClusters();
    if (markers.nMarkers() > 0)
        sums = QVector<float>(markers.sumAlleles(markers.nMarkers()), 0.0f);
    int nSlots = n;
    if (lowmem && qint64(n) * H * qint64(sizeof(float)) > storeBudget)
        nSlots = int(std::ceil(std::sqrt(double(8 * n + 1)) * 0.5)) + 1;
    slotCluster = QVector<int>(nSlots, 0);
    for (int k = 0; k < nSlots; ++k)
        fwd.append(QVector<float>(H, 0.0f));
    bwd = QVector<float>(H, 0.0f);
    for (int c = 0; c < n; ++c) {
        stateAfter.append(QVector<float>(segments.segment(c + 1).nGroups(), 0.0f));
        stateBefore.append(QVector<float>(segments.segment(c).nGroups(), 0.0f));
    }
}

HapAlleleProbs LSImputeHmm::impute(int hap)
{
    if (!data.isValid())
        return HapAlleleProbs();
    const int n = data.nClusters();
    sums.fill(0.0f);
    base = 0;
    cur = -1;
    forward(0, n, hap);
    bwd.fill(1.0f / H);
    stateProbabilities(n - 1, cur);
    for (int c = n - 2; c >= 0; --c) {
        backward(c, hap);
        stateProbabilities(c, previousSlot(hap));
    }
    alleleSums();
    return HapAlleleProbs(markers, data.targetSamples(), hap, sums);
}

void LSImputeHmm::nextSlot()
{
    ++cur;
    if (cur == slotCluster.size()) {
        ++base;
        cur = base;
    }
}

void LSImputeHmm::forward(int from, int to, int hap)
{
    float prevSum = 1.0f;
    if (from > 0) {
        prevSum = 0.0f;
        for (float v : qAsConst(fwd[cur]))
            prevSum += v;
    }
    int prevSlot = cur;
    for (int c = from; c < to; ++c) {
        const float r = data.clusterSwitch(c);
        nextSlot();
        slotCluster[cur] = c;
        const float mismatch = data.clusterErr(c);
        const float match = 1.0f - mismatch;
        float* out = fwd[cur].data();
        float sum;
        if (c == 0) {
            sum = data.wideCodes()
                      ? forwardFirst(data.wideRefSeq(c).constData(), data.wideTargSeq(c)[hap],
                                     match, mismatch, out, H)
                      : forwardFirst(data.refSeq(c).constData(), data.targSeq(c)[hap], match,
                                     mismatch, out, H);
        } else {
            const float stay = (1.0f - r) / prevSum;
            const float jump = r / H;
            const float* prev = fwd[prevSlot].constData();
            sum = data.wideCodes()
                      ? forwardNext(data.wideRefSeq(c).constData(), data.wideTargSeq(c)[hap],
                                    match, mismatch, prev, stay, jump, out, H)
                      : forwardNext(data.refSeq(c).constData(), data.targSeq(c)[hap], match,
                                    mismatch, prev, stay, jump, out, H);
        }
        prevSum = sum;
        prevSlot = cur;
    }
}

void LSImputeHmm::backward(int c, int hap)
{
    if (H == 0)
        return;
    const int next = c + 1;
    const float r = data.clusterSwitch(next);
    const float mismatch = data.clusterErr(next);
    const float match = 1.0f - mismatch;
    float* values = bwd.data();
    const float sum = data.wideCodes()
                          ? backwardEmit(data.wideRefSeq(next).constData(),
                                         data.wideTargSeq(next)[hap], match, mismatch, values, H)
                          : backwardEmit(data.refSeq(next).constData(), data.targSeq(next)[hap],
                                         match, mismatch, values, H);
    const float stay = (1.0f - r) / sum;
    const float jump = r / H;
    for (int i = 0; i < H; ++i)
        values[i] = stay * values[i] + jump;
}

void LSImputeHmm::stateProbabilities(int c, int slot)
{
    QVector<float>& after = stateAfter[c];
    QVector<float>& before = stateBefore[c];
    after.fill(0.0f);
    before.fill(0.0f);
    const int* groupAfter = segments.segment(c + 1).groupList().constData();
    const int* groupBefore = segments.segment(c).groupList().constData();
    const float* f = fwd[slot].constData();
    const float* b = bwd.constData();
    float* a = after.data();
    float* p = before.data();
    for (int i = 0; i < H; ++i) {
        const float v = f[i] * b[i];
        a[groupAfter[i]] += v;
        p[groupBefore[i]] += v;
    }
    float sum = 0.0f;
    for (float v : qAsConst(after))
        sum += v;
    for (float& v : after)
        v /= sum;
    for (float& v : before)
        v /= sum;
}

int LSImputeHmm::previousSlot(int hap)
{
    if (cur != base) {
        --cur;
        return cur;
    }
    base = cur = cur - 1;
    const int checkpoint = slotCluster[base];
    forward(checkpoint + 1, checkpoint + slotCluster.size() - base, hap);
    return cur;
}

float LSImputeHmm::threshold(int k) const
{
    return qMin(1.0f / segments.segment(k).nGroups(), 0.005f);
}

void LSImputeHmm::alleleSums()
{
    firstSegmentSums();
    for (int s = 1; s < data.nClusters(); ++s)
        interiorSegmentSums(s);
    lastSegmentSums();
}

// The groups whose probability in pA or in pB reaches minProb.
void LSImputeHmm::collectPassing(const QVector<float>& pA, const QVector<float>& pB, float minProb)
{
    passing.clear();
    for (int g = 0; g < pA.size(); ++g) {
        if (pA[g] >= minProb || pB[g] >= minProb)
            passing.push_back(g);
    }
}

// Adds each group's probability, where it passes the segment's threshold, at
// the group's allele of the reference markers [from, to). Marker by marker,
// with the passing groups listed once: every sum still gets its groups'
// additions in group order, as summing group by group would.
void LSImputeHmm::addSegmentSums(int k, const QVector<float>& probs, int from, int to)
{
    const RefHapSegment& segment = segments.segment(k);
    collectPassing(probs, probs, threshold(k));
    const int offset = segment.start();
    for (int j = from; j < to; ++j) {
        const RefRecord& record = segment.record(j - offset);
        float* markerSums = sums.data() + markers.sumAlleles(j);
        for (const int g : passing)
            markerSums[record.allele(segment.representativeOf(g))] += probs[g];
    }
}

void LSImputeHmm::firstSegmentSums()
{
    addSegmentSums(0, stateBefore[0], 0, segments.start(1));
}

void LSImputeHmm::interiorSegmentSums(int s)
{
    const int a = segments.start(s);
    const int b = segments.end(s - 1);
    const int e = segments.start(s + 1);
    addSegmentSums(s, stateAfter[s - 1], a, b);
    if (b >= e)
        return;
    const RefHapSegment& segment = segments.segment(s);
    const QVector<float>& after = stateAfter[s - 1];
    const QVector<float>& before = stateBefore[s];
    const QVector<float>& weights = data.markerWeights();
    collectPassing(after, before, threshold(s));
    for (int j = b; j < e; ++j) {
        const double w = weights[j];
        const RefRecord& record = segment.record(j - a);
        float* markerSums = sums.data() + markers.sumAlleles(j);
        for (const int g : passing) {
            float& sum = markerSums[record.allele(segment.representativeOf(g))];
            sum = float(sum + w * after[g]);
            sum = float(sum + (1.0 - w) * before[g]);
        }
    }
}

void LSImputeHmm::lastSegmentSums()
{
    const int n = data.nClusters();
    addSegmentSums(n, stateAfter[n - 1], segments.start(n), markers.nMarkers());
}
