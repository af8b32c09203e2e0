/*
 * Keeps one sample's two haplotypes as bit arrays, packed by the bit offsets of the marker list.
 * Reversing a pair reads its alleles back and packs them again for the reversed markers.
 */
#include "impute/io/HapPair.h"

namespace {

// Marker m owns the bits from offsets[m] up to offsets[m + 1]. With offsets 0, 1, 3, the codes 1
// and 2 go into one bit at 0 and two bits at 1.
QBitArray pack(const MarkerList& markers, const QList<int>& alleles)
{
    const int n = markers.nMarkers();
    Q_ASSERT(alleles.size() >= n);
    const int* offsets = markers.haplotypeBitOffsets();
    const int nBits = offsets[n];
    QByteArray buffer = bitBuffer(nBits);
    uchar* bytes = reinterpret_cast<uchar*>(buffer.data());
    for (int m = 0; m < n; ++m) {
        const int width = offsets[m + 1] - offsets[m];
        const int code = alleles.value(m, 0);
        Q_ASSERT(code < markers.marker(m).nAlleles() || width == 0);
        // Code 0 is not written, so its field must already be zero in the new buffer.
        if (width > 0 && code > 0)
            writeBitField(bytes, offsets[m], width, code);
    }
    return toBitArray(buffer, nBits);
}

const int registered = [] {
    qRegisterMetaType<HapPair>("HapPair");
    return qRegisterMetaType<QList<HapPair>>("QList<HapPair>");
}();

}  // namespace

HapPair::HapPair(const MarkerList& markers, const SampleSet& samples, int sample,
                 const QList<int>& alleles1, const QList<int>& alleles2)
    : m_markers(markers),
      m_samples(samples),
      m_sample(sample),
      m_haplotype1(pack(markers, alleles1)),
      m_haplotype2(pack(markers, alleles2))
{
    Q_UNUSED(registered);
}

HapPair HapPair::reversed(const HapPair& pair, bool reverse)
{
    if (!reverse)
        return pair;
    const int n = pair.m_markers.nMarkers();
    QList<int> alleles1, alleles2;
    alleles1.reserve(n);
    alleles2.reserve(n);
    // Fields may differ in width, so reversing the raw bits would garble the codes.
    for (int m = n - 1; m >= 0; --m) {
        alleles1.append(pair.allele1(m));
        alleles2.append(pair.allele2(m));
    }
    return HapPair(MarkerList::oriented(pair.m_markers, true), pair.m_samples, pair.m_sample,
                   alleles1, alleles2);
}

bool HapPair::lessBySamplePosition(const SampleSet& samples, const HapPair& a, const HapPair& b)
{
    // A sample index counts within its own pair's set, so both are translated to positions in
    // `samples` before comparing.
    return samples.position(a.m_samples.sampleAt(a.m_sample))
        < samples.position(b.m_samples.sampleAt(b.m_sample));
}
