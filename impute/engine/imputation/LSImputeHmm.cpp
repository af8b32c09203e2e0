#include "impute/engine/imputation/LSImputeHmm.h"

#include "impute/io/model/PackedBits.h"

#include <algorithm>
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

// The allele of every passing group's representative at reference markers
// [from, to), where the group's share goes: add(j, i, allele) for passing
// group i at marker j. Each marker's sums get their groups in group order,
// as they must to keep their bits; that makes a chain of additions per
// marker, so one-bit markers (two alleles, read straight off their byte) go
// in runs of a few with the groups outside: the runs' chains are independent
// and overlap. Wider markers go one at a time through the bit-field reader.
template <typename Add>
void forPassingAlleles(const RefMarkerBits* bits, int from, int to, const int* sample,
                       const int* half, int n, Add add)
{
    constexpr int Run = 8;
    int j = from;
    while (j < to) {
        if (bits[j].width != 1) {
            for (int i = 0; i < n; ++i) {
                const uchar* bytes = half[i] ? bits[j].second : bits[j].first;
                add(j, i, readBitField(bytes, sample[i] * bits[j].width, bits[j].width));
            }
            ++j;
            continue;
        }
        int end = j + 1;
        while (end < to && end - j < Run && bits[end].width == 1)
            ++end;
        for (int i = 0; i < n; ++i) {
            const int byte = sample[i] >> 3;
            const int shift = sample[i] & 7;
            const bool second = half[i] != 0;
            for (int k = j; k < end; ++k) {
                const uchar* bytes = second ? bits[k].second : bits[k].first;
                add(k, i, (bytes[byte] >> shift) & 1);
            }
        }
        j = end;
    }
}

} // namespace

LSImputeHmm::LSImputeHmm(const LSImputeData& data, bool lowmem, qint64 storeBudget)
    : data(data), lowmem(lowmem), H(data.nRefHaps()), markers(data.refPairs().markers()),
      segments(data.segments())
{
    const int n = data.nClusters();
    nSlots = n;
    if (lowmem && qint64(n) * H * qint64(sizeof(float)) > storeBudget)
        nSlots = int(std::ceil(std::sqrt(double(8 * n + 1)) * 0.5)) + 1;
    slotCluster.assign(std::size_t(nSlots), 0);
    fwd.reset(new float[std::size_t(nSlots) * std::size_t(H)]);
    bwd.assign(std::size_t(H), 0.0f);
    views.resize(std::size_t(segments.nSegments()));
    int maxGroups = 0;
    for (int k = 0; k < segments.nSegments(); ++k) {
        const RefHapSegment& segment = segments.segment(k);
        SegmentView& view = views[std::size_t(k)];
        view.groupOf = segment.groupList().constData();
        view.representative = segment.representativeList().constData();
        view.nGroups = segment.nGroups();
        view.minProb = qMin(1.0f / segment.nGroups(), 0.005f);
        maxGroups = qMax(maxGroups, view.nGroups);
    }
    afterAt.assign(std::size_t(n) + 1, 0);
    beforeAt.assign(std::size_t(n) + 1, 0);
    for (int c = 0; c < n; ++c) {
        afterAt[std::size_t(c) + 1] = afterAt[std::size_t(c)] + views[std::size_t(c) + 1].nGroups;
        beforeAt[std::size_t(c) + 1] = beforeAt[std::size_t(c)] + views[std::size_t(c)].nGroups;
    }
    stateAfter.assign(std::size_t(afterAt[std::size_t(n)]), 0.0f);
    stateBefore.assign(std::size_t(beforeAt[std::size_t(n)]), 0.0f);
    passing.reserve(std::size_t(maxGroups));
    passingSample.reserve(std::size_t(maxGroups));
    passingHalf.reserve(std::size_t(maxGroups));
}

HapAlleleProbs LSImputeHmm::impute(int hap)
{
    if (!data.isValid())
        return HapAlleleProbs();
    const int n = data.nClusters();
    // A fresh array: the last result may still share the previous one.
    sums = QVector<float>(markers.sumAlleles(markers.nMarkers()), 0.0f);
    base = 0;
    cur = -1;
    forward(0, n, hap);
    std::fill(bwd.begin(), bwd.end(), 1.0f / H);
    stateProbabilities(n - 1, cur);
    float sum = n > 1 ? backwardEmissions(n - 1, hap) : 0.0f;
    for (int c = n - 2; c >= 0; --c) {
        const float r = data.clusterSwitch(c + 1);
        const int slot = previousSlot(hap);
        sum = stepAndStateProbabilities(c, slot, (1.0f - r) / sum, r / H, hap);
    }
    alleleSums();
    return HapAlleleProbs(markers, data.targetSamples(), hap, sums);
}

void LSImputeHmm::nextSlot()
{
    ++cur;
    if (cur == nSlots) {
        ++base;
        cur = base;
    }
}

void LSImputeHmm::forward(int from, int to, int hap)
{
    float prevSum = 1.0f;
    if (from > 0)
        prevSum = sumInOrder(fwdAt(cur), H);
    int prevSlot = cur;
    for (int c = from; c < to; ++c) {
        const float r = data.clusterSwitch(c);
        nextSlot();
        slotCluster[std::size_t(cur)] = c;
        const float mismatch = data.clusterErr(c);
        const float match = 1.0f - mismatch;
        float* out = fwdAt(cur);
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
            const float* prev = fwdAt(prevSlot);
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

// Multiplies the backward values by cluster c's emissions; returns their sum.
float LSImputeHmm::backwardEmissions(int c, int hap)
{
    const float mismatch = data.clusterErr(c);
    const float match = 1.0f - mismatch;
    float* values = bwd.data();
    return data.wideCodes()
               ? backwardEmit(data.wideRefSeq(c).constData(), data.wideTargSeq(c)[hap], match,
                              mismatch, values, H)
               : backwardEmit(data.refSeq(c).constData(), data.targSeq(c)[hap], match, mismatch,
                              values, H);
}

// The backward step into cluster c, its state probabilities and the
// emissions of cluster c for the next step, in one pass over the haplotypes.
// The sum of those emissions is a chain of additions in haplotype order (to
// keep its bits); made in this loop, it runs alongside the scattered group
// sums instead of after them. Every group sum gets its additions in
// haplotype order too. Returns the sum (0 at the first cluster, which has no
// step after it).
float LSImputeHmm::stepAndStateProbabilities(int c, int slot, float stay, float jump, int hap)
{
    const StateSums sums = clearedStateSums(c);
    const float* f = fwdAt(slot);
    float* b = bwd.data();
    float sum = 0.0f;
    if (c == 0) {
        for (int i = 0; i < H; ++i) {
            const float v = f[i] * (stay * b[i] + jump);
            sums.after[sums.groupAfter[i]] += v;
            sums.before[sums.groupBefore[i]] += v;
        }
    } else if (data.wideCodes()) {
        sum = stepAndEmit(data.wideRefSeq(c).constData(), data.wideTargSeq(c)[hap], c, f, stay,
                          jump, sums);
    } else {
        sum = stepAndEmit(data.refSeq(c).constData(), data.targSeq(c)[hap], c, f, stay, jump,
                          sums);
    }
    normaliseStates(c);
    return sum;
}

template <typename Code>
float LSImputeHmm::stepAndEmit(const Code* ref, Code target, int c, const float* f, float stay,
                               float jump, const StateSums& sums)
{
    float* a = sums.after;
    float* p = sums.before;
    const int* groupAfter = sums.groupAfter;
    const int* groupBefore = sums.groupBefore;
    const float mismatch = data.clusterErr(c);
    // Looked up rather than chosen: a scalar loop would branch on the match.
    const float emission[2] = {mismatch, 1.0f - mismatch};
    float* b = bwd.data();
    float sum = 0.0f;
    for (int i = 0; i < H; ++i) {
        const float value = stay * b[i] + jump;
        const float v = f[i] * value;
        a[groupAfter[i]] += v;
        p[groupBefore[i]] += v;
        const float next = emission[ref[i] == target] * value;
        b[i] = next;
        sum += next;
    }
    return sum;
}

void LSImputeHmm::stateProbabilities(int c, int slot)
{
    const StateSums sums = clearedStateSums(c);
    const float* f = fwdAt(slot);
    const float* b = bwd.data();
    for (int i = 0; i < H; ++i) {
        const float v = f[i] * b[i];
        sums.after[sums.groupAfter[i]] += v;
        sums.before[sums.groupBefore[i]] += v;
    }
    normaliseStates(c);
}

LSImputeHmm::StateSums LSImputeHmm::clearedStateSums(int c)
{
    const SegmentView& viewAfter = views[std::size_t(c) + 1];
    const SegmentView& viewBefore = views[std::size_t(c)];
    float* a = after(c);
    float* p = before(c);
    std::fill(a, a + viewAfter.nGroups, 0.0f);
    std::fill(p, p + viewBefore.nGroups, 0.0f);
    return {a, p, viewAfter.groupOf, viewBefore.groupOf};
}

void LSImputeHmm::normaliseStates(int c)
{
    float* a = after(c);
    float* p = before(c);
    const int nAfter = views[std::size_t(c) + 1].nGroups;
    const int nBefore = views[std::size_t(c)].nGroups;
    const float sum = sumInOrder(a, nAfter);
    for (int g = 0; g < nAfter; ++g)
        a[g] /= sum;
    for (int g = 0; g < nBefore; ++g)
        p[g] /= sum;
}

int LSImputeHmm::previousSlot(int hap)
{
    if (cur != base) {
        --cur;
        return cur;
    }
    base = cur = cur - 1;
    const int checkpoint = slotCluster[std::size_t(base)];
    forward(checkpoint + 1, checkpoint + nSlots - base, hap);
    return cur;
}

void LSImputeHmm::alleleSums()
{
    const int n = data.nClusters();
    addSegmentSums(0, before(0), 0, segments.start(1));
    for (int s = 1; s < n; ++s) {
        addSegmentSums(s, after(s - 1), segments.start(s), segments.end(s - 1));
        blendSegmentSums(s, segments.end(s - 1), segments.start(s + 1));
    }
    addSegmentSums(n, after(n - 1), segments.start(n), markers.nMarkers());
}

// The groups of segment k whose probability in pA or in pB reaches the
// segment's threshold, with where their representatives' alleles are read.
void LSImputeHmm::collectPassing(int k, const float* pA, const float* pB)
{
    const SegmentView& view = views[std::size_t(k)];
    // Every group is written and the count moves on only for a passing one:
    // no branch on probabilities that pass at random.
    passing.resize(std::size_t(view.nGroups));
    int* list = passing.data();
    int m = 0;
    for (int g = 0; g < view.nGroups; ++g) {
        list[m] = g;
        m += int((pA[g] >= view.minProb) | (pB[g] >= view.minProb));
    }
    passing.resize(std::size_t(m));
    passingSample.resize(std::size_t(m));
    passingHalf.resize(std::size_t(m));
    for (int i = 0; i < m; ++i) {
        const int h = view.representative[list[i]];
        passingSample[std::size_t(i)] = h >> 1;
        passingHalf[std::size_t(i)] = h & 1;
    }
}

// Adds each group's probability, where it passes the segment's threshold, at
// the group's allele of the reference markers [from, to). Marker by marker,
// with the passing groups listed once: every sum still gets its groups'
// additions in group order, as summing group by group would.
void LSImputeHmm::addSegmentSums(int k, const float* probs, int from, int to)
{
    collectPassing(k, probs, probs);
    const int nPassing = int(passing.size());
    const int* group = passing.data();
    const RefMarkerBits* bits = data.markerBits().data();
    float* allSums = sums.data();
    forPassingAlleles(bits, from, to, passingSample.data(), passingHalf.data(), nPassing,
                      [&](int j, int i, int allele) {
                          allSums[bits[j].sumOffset + allele] += probs[group[i]];
                      });
}

// Reference markers [from, to) of segment s lie between clusters s - 1 and s:
// each passing group adds its probabilities on both sides, weighted by the
// marker's place between them.
void LSImputeHmm::blendSegmentSums(int s, int from, int to)
{
    if (from >= to)
        return;
    const float* pAfter = after(s - 1);
    const float* pBefore = before(s);
    collectPassing(s, pAfter, pBefore);
    const int nPassing = int(passing.size());
    const int* group = passing.data();
    const float* weights = data.markerWeights().constData();
    const RefMarkerBits* bits = data.markerBits().data();
    float* allSums = sums.data();
    forPassingAlleles(bits, from, to, passingSample.data(), passingHalf.data(), nPassing,
                      [&](int j, int i, int allele) {
                          const double w = weights[j];
                          float& sum = allSums[bits[j].sumOffset + allele];
                          sum = float(sum + w * pAfter[group[i]]);
                          sum = float(sum + (1.0 - w) * pBefore[group[i]]);
                      });
}
