/*
 * Answers likelihood queries for a window from two sources: the first m_spliceCount markers come
 * from the carried phased pairs, the others from the target records. A view is first built from
 * records, then combined with carried pairs, and may be copied in reverse. Queries convert the
 * presented marker to a forward index before they choose the source.
 */
#include "impute/io/model/SplicedGL.h"

#include <algorithm>

namespace {

MarkerList markersOf(const QList<TargRecord>& records)
{
    QList<Marker> markers;
    markers.reserve(records.size());
    for (const TargRecord& record : records)
        markers.append(record);
    return MarkerList(markers);
}

}  // namespace

SplicedGL::SplicedGL(const SampleSet& samples, const QList<TargRecord>& records)
    : SplicedGL(samples, records, markersOf(records))
{
}

SplicedGL::SplicedGL(const SampleSet& samples, const QList<TargRecord>& records,
                     const MarkerList& markers)
{
    Q_ASSERT(markers.nMarkers() == records.size());
    m_samples = samples;
    m_records = records;
    m_viewLastMarker = records.size() - 1;
    // One record that is incomplete or unphased settles the answer for the whole view; an empty
    // window counts as phased.
    for (const TargRecord& record : records) {
        if (!record.isCompleteAndPhased()) {
            m_allPhased = false;
            break;
        }
    }
    m_viewMarkers = markers;
}

SplicedGL::SplicedGL(const SampleHapPairs& carried, const SplicedGL& view)
{
    // The qualified calls bypass virtual dispatch, so the fields of the carried pairs are copied
    // as the base class holds them.
    m_reversed = carried.HapPairs::isReversed();
    m_lastMarker = carried.HapPairs::lastMarker();
    m_markers = carried.HapPairs::markers();
    m_pairs = carried.pairs();
    // The first window carries nothing and has no samples there, so the view's samples are used.
    m_samples = carried.samples().size() > 0 ? carried.samples() : view.samples();
    m_viewReversed = view.m_viewReversed;
    m_records = view.m_records;
    m_viewLastMarker = view.m_viewLastMarker;
    m_viewMarkers = view.m_viewMarkers;
    // The records are kept whole; the count alone decides which markers the carried pairs answer.
    m_spliceCount = carried.nMarkers();
    m_allPhased = view.isPhased();
}

SplicedGL::SplicedGL(const SplicedGL& view, bool reverse) : GLSampleHapPairs(view, reverse)
{
    // The member starts as true, so without this copy a view with unphased records would claim to
    // be phased.
    m_allPhased = view.isPhased();
}

SplicedGL::~SplicedGL() = default;

float SplicedGL::gl(int marker, int sample, int allele1, int allele2) const
{
    const int m = forwardMarker(marker);
    // A carried pair is settled, so only its exact order of alleles scores 1, unlike an unphased
    // record, which accepts both orders.
    if (isSpliced(m))
        return HapPairs::allele1(m, sample) == allele1 && HapPairs::allele2(m, sample) == allele2
            ? 1.0f
            : 0.0f;
    return m_records.at(m).gl(sample, allele1, allele2);
}

void SplicedGL::fillLikelihoods(int marker, int sample, int nAlleles, float* cells) const
{
    const int m = forwardMarker(marker);
    if (!isSpliced(m)) {
        m_records.at(m).fillLikelihoods(sample, nAlleles, cells);
        return;
    }
    // At most one cell becomes 1: with three alleles and the pair (1, 2) it is cell 1 * 3 + 2 = 5.
    // The others need the explicit zero because the caller's buffer may hold old values.
    std::fill(cells, cells + nAlleles * nAlleles, 0.0f);
    const int x1 = HapPairs::allele1(m, sample);
    const int x2 = HapPairs::allele2(m, sample);
    if (x1 < nAlleles && x2 < nAlleles)
        cells[x1 * nAlleles + x2] = 1.0f;
}
