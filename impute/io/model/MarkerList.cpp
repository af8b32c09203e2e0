/*
 * Builds a window's marker order together with the running sums that locate each marker in packed
 * arrays. Construction from markers builds this data twice, once per direction, and turning a list
 * round afterwards just swaps the two shared pointers. Sums are added up in 64 bits and narrowed
 * entry by entry, which relies on totalsError having accepted the markers before a list is made of
 * them.
 */
#include "impute/io/model/MarkerList.h"

#include <algorithm>
#include <limits>

namespace {

// Windows reach a list only through totalsError's check, so a total fits.
int narrowed(qint64 total)
{
    Q_ASSERT(total <= std::numeric_limits<int>::max());
    return int(total);
}

QExplicitlySharedDataPointer<MarkerListData> buildData(const QList<Marker>& markers)
{
    QExplicitlySharedDataPointer<MarkerListData> data(new MarkerListData);
    data->markers = markers;
    const int n = markers.size();
    data->sumAlleles.reserve(n + 1);
    data->sumGenotypes.reserve(n + 1);
    data->sumHaplotypeBits.reserve(n + 1);
    qint64 alleles = 0, genotypes = 0, bits = 0;
    // Marker m owns entries sum[m] to sum[m+1]-1: bit widths 1, 2, 0 give sums 0, 1, 3, 3, so a
    // one-allele marker takes no bits.
    data->sumAlleles.append(0);
    data->sumGenotypes.append(0);
    data->sumHaplotypeBits.append(0);
    for (const Marker& marker : markers) {
        alleles += marker.nAlleles();
        genotypes += marker.genotypeCount();
        bits += marker.bitsPerAllele();
        data->sumAlleles.append(narrowed(alleles));
        data->sumGenotypes.append(narrowed(genotypes));
        data->sumHaplotypeBits.append(narrowed(bits));
    }
    return data;
}

// Default lists share one empty data; its single 0 entry keeps sum*(0) defined.
const QExplicitlySharedDataPointer<MarkerListData>& emptyData()
{
    static const QExplicitlySharedDataPointer<MarkerListData> empty = buildData({});
    return empty;
}

QList<int> cumulative(const QList<Marker>& markers, int (Marker::*count)() const)
{
    QList<int> sums;
    sums.reserve(markers.size() + 1);
    qint64 sum = 0;
    sums.append(0);
    for (const Marker& marker : markers) {
        sum += (marker.*count)();
        sums.append(narrowed(sum));
    }
    return sums;
}

}  // namespace

QString MarkerList::totalsError(const QList<Marker>& markers)
{
    const qint64 limit = std::numeric_limits<int>::max();
    qint64 alleles = 0, genotypes = 0, bits = 0;
    for (const Marker& marker : markers) {
        alleles += marker.nAlleles();
        genotypes += marker.genotypeCount();
        bits += marker.bitsPerAllele();
        // Tested after each marker, so the message names the first one that goes past the limit;
        // the number picked for %2 follows the same order of tests and thus belongs to the same
        // kind of total.
        const char* what = alleles > limit     ? "alleles"
                           : genotypes > limit ? "genotypes"
                           : bits > limit      ? "haplotype bits"
                                               : nullptr;
        if (what)
            return QStringLiteral("A window's markers up to %1 have %2 %3 in all; at most %4 fit in one window")
                .arg(QString::fromUtf8(marker.id()))
                .arg(alleles > limit ? alleles : genotypes > limit ? genotypes : bits)
                .arg(QLatin1String(what))
                .arg(limit);
    }
    return QString();
}

MarkerList::MarkerList() : m_current(emptyData()), m_opposite(emptyData()) {}

MarkerList::MarkerList(const QList<Marker>& markers)
    : m_current(buildData(markers))
{
    QList<Marker> reversed;
    reversed.reserve(markers.size());
    std::reverse_copy(markers.begin(), markers.end(), std::back_inserter(reversed));
    // The reversed sums are not the forward ones read backwards, so they are added up anew: widths
    // 1, 2 give 0, 1, 3 forward but 0, 2, 3 reversed.
    m_opposite = buildData(reversed);
}

MarkerList MarkerList::oriented(const MarkerList& list, bool reverse)
{
    return reverse ? MarkerList(list.m_opposite, list.m_current) : list;
}

MarkerList MarkerList::restrict(const MarkerList& list, int start, int end)
{
    const QList<Marker>& markers = list.markers();
    // The end is clamped first so that start can be bounded by it: with 10 markers, 12..15 becomes
    // 10..10, an empty list.
    end = qBound(0, end, markers.size());
    start = qBound(0, start, end);
    return MarkerList(markers.mid(start, end - start));
}

bool MarkerList::operator==(const MarkerList& other) const
{
    // Lists copied from one another share this pointer and skip the marker-by-marker comparison.
    if (m_current == other.m_current)
        return true;
    const int n = nMarkers();
    if (n != other.nMarkers())
        return false;
    for (int m = 0; m < n; ++m)
        if (!marker(m).sameAs(other.marker(m)))
            return false;
    return true;
}

QList<int> cumulativeAlleleCounts(const QList<Marker>& markers)
{
    return cumulative(markers, &Marker::nAlleles);
}

QList<int> cumulativeGenotypeCounts(const QList<Marker>& markers)
{
    return cumulative(markers, &Marker::genotypeCount);
}
