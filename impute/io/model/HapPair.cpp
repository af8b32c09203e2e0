/*
 * Packs the two haplotypes of a sample into bit arrays in which each marker's allele code takes
 * the width given by the marker list's bit offsets. The constructor and fromCodes pack allele
 * codes, while fromBits adopts arrays that are already packed. Reversal unpacks and repacks,
 * because markers may differ in width and the bits cannot simply be turned round.
 */
#include "impute/io/model/HapPair.h"

#include <vector>

namespace {

// code(m) is the code at marker m.
template <typename Code>
QBitArray pack(const MarkerList& markers, Code code)
{
    const int n = markers.nMarkers();
    const int* offsets = markers.haplotypeBitOffsets();
    const int nBits = offsets[n];
    QByteArray buffer = bitBuffer(nBits);
    uchar* bytes = reinterpret_cast<uchar*>(buffer.data());
    for (int m = 0; m < n; ++m) {
        const int width = offsets[m + 1] - offsets[m];
        const int c = code(m);
        Q_ASSERT(c < markers.marker(m).nAlleles() || width == 0);
        // Codes of 0 or less are not written, which relies on the buffer starting out as zero
        // bits. A code of -1 is therefore stored just like allele 0.
        if (width > 0 && c > 0)
            writeBitField(bytes, offsets[m], width, c);
    }
    return toBitArray(buffer, nBits);
}

QBitArray pack(const MarkerList& markers, const QList<int>& alleles)
{
    Q_ASSERT(alleles.size() >= markers.nMarkers());
    // Where assertions are compiled out, a list that is too short gives allele 0 for the markers
    // beyond its end.
    return pack(markers, [&alleles](int m) { return alleles.value(m, 0); });
}

// The pointer carries no length, so the caller must provide a code for each marker in the list.
QBitArray pack(const MarkerList& markers, const int* alleles)
{
    return pack(markers, [alleles](int m) { return alleles[m]; });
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

HapPair HapPair::fromCodes(const MarkerList& markers, const SampleSet& samples, int sample,
                           const int* alleles1, const int* alleles2)
{
    return fromBits(markers, samples, sample, pack(markers, alleles1), pack(markers, alleles2));
}

HapPair HapPair::fromBits(const MarkerList& markers, const SampleSet& samples, int sample,
                          const QBitArray& haplotype1, const QBitArray& haplotype2)
{
    // Only the total lengths are checked. The bits must have been packed with the same offsets as
    // this marker list, or the fields would be read at the wrong places.
    Q_ASSERT(haplotype1.size() == markers.haplotypeBitOffsets()[markers.nMarkers()]);
    Q_ASSERT(haplotype2.size() == haplotype1.size());
    HapPair pair;
    pair.m_markers = markers;
    pair.m_samples = samples;
    pair.m_sample = sample;
    pair.m_haplotype1 = haplotype1;
    pair.m_haplotype2 = haplotype2;
    return pair;
}

HapPair HapPair::reversed(const HapPair& pair, bool reverse)
{
    if (!reverse)
        return pair;
    const int n = pair.m_markers.nMarkers();
    std::vector<int> alleles1(static_cast<size_t>(n));
    std::vector<int> alleles2(static_cast<size_t>(n));
    // Marker m moves to n - 1 - m, so codes 0 1 2 become 2 1 0. The first haplotype stays the
    // first, and the marker list is turned round below to match.
    for (int m = 0; m < n; ++m) {
        alleles1[size_t(n - 1 - m)] = pair.allele1(m);
        alleles2[size_t(n - 1 - m)] = pair.allele2(m);
    }
    return fromCodes(MarkerList::oriented(pair.m_markers, true), pair.m_samples, pair.m_sample,
                     alleles1.data(), alleles2.data());
}

QList<HapPair> HapPair::reversed(const QList<HapPair>& pairs, bool reverse)
{
    if (!reverse)
        return pairs;
    QList<HapPair> result;
    result.reserve(pairs.size());
    for (const HapPair& pair : pairs)
        result.append(reversed(pair, true));
    return result;
}

// Copying a QBitArray only shares its data, so detach gives the copy bit storage of its own,
// allocated by the calling thread. The marker list and the sample set are copied in the ordinary
// way.
HapPair HapPair::localCopy(const HapPair& pair)
{
    HapPair copy = pair;
    copy.m_haplotype1.detach();
    copy.m_haplotype2.detach();
    return copy;
}

QList<HapPair> HapPair::localCopies(const QList<HapPair>& pairs)
{
    QList<HapPair> result;
    result.reserve(pairs.size());
    for (const HapPair& pair : pairs)
        result.append(localCopy(pair));
    return result;
}
