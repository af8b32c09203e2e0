#include "impute/io/model/SharedAlleles.h"

#include <QHash>

namespace {

constexpr int maxSharedAlleles = 4;
// Bounds the cache on a panel of unusual one-byte alleles.
constexpr int maxCachedLists = 4096;

}  // namespace

QList<QByteArray> SharedAlleles::of(const QList<QByteArray>& alleles)
{
    const int n = alleles.size();
    if (n == 0 || n > maxSharedAlleles)
        return alleles;
    // The bytes and the count make the key: {A} and {A, \0} differ.
    quint64 key = quint64(n) << 32;
    for (int i = 0; i < n; ++i) {
        const QByteArray& allele = alleles.at(i);
        if (allele.size() != 1)
            return alleles;
        key |= quint64(uchar(allele.at(0))) << (8 * i);
    }
    // A cache per thread needs no lock; the lists it hands out are safe to
    // share across threads like any implicitly shared value.
    thread_local QHash<quint64, QList<QByteArray>> cache;
    const auto found = cache.constFind(key);
    if (found != cache.constEnd())
        return *found;
    if (cache.size() < maxCachedLists)
        cache.insert(key, alleles);
    return alleles;
}
