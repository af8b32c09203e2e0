#include "impute/io/model/Marker.h"

#include "impute/io/model/ChromosomeRegistry.h"

MarkerData::~MarkerData() = default;

MarkerData* MarkerData::clone() const
{
    return new MarkerData(*this);
}

template <>
MarkerData* QSharedDataPointer<MarkerData>::clone()
{
    return d->clone();
}

Marker::Marker() : d(new MarkerData) {}

void Marker::setPosition(int chromosome, int position, const QByteArray& id)
{
    d->chromosome = chromosome;
    d->position = position;
    d->id = id;
    d->genotypeCount = 0;
}

void Marker::addAllele(const QByteArray& allele)
{
    d->alleles.append(allele);
    const int n = d->alleles.size();
    // In 64 bits: the product alone passes the int range from 46341 alleles on.
    d->genotypeCount = int(qint64(n) * (n + 1) / 2);
    d->bitsPerAllele = bitsForAlleles(n);
}

int Marker::bitsForAlleles(int nAlleles)
{
    int bits = 0;
    for (unsigned v = nAlleles > 1 ? unsigned(nAlleles - 1) : 0u; v != 0; v >>= 1)
        ++bits;
    return bits;
}

QByteArray Marker::id() const
{
    if (!d->id.isEmpty())
        return d->id;
    // The chromosome name's bytes go out as they came in: re-encoding them
    // would garble names that are already UTF-8.
    QByteArray name = ChromosomeRegistry::name(d->chromosome);
    const int zero = name.indexOf('\0');
    if (zero >= 0)
        name.truncate(zero);
    return name + ':' + QByteArray::number(d->position);
}

int Marker::alleleMatchScore(const Marker& reference) const
{
    const QList<QByteArray>& t = d->alleles;
    const QList<QByteArray>& r = reference.d->alleles;
    if (t.isEmpty() || r.isEmpty() || t.first() != r.first())
        return 0;
    // The same allele list always fits, also when its alternatives are not in
    // ascending order (the search below relies on that order).
    if (t == r)
        return r.size();
    int j = 1;
    for (int i = 1; i < t.size(); ++i) {
        for (;;) {
            if (j >= r.size())
                return 0;
            if (r.at(j) == t.at(i))
                break;
            if (r.at(j) > t.at(i))
                return 0;
            ++j;
        }
    }
    return r.size();
}

QList<int> Marker::alleleMap(const Marker& reference) const
{
    const QList<QByteArray>& t = d->alleles;
    const QList<QByteArray>& r = reference.d->alleles;
    QList<int> map{-1, 0};
    int j = 1;
    for (int i = 1; i < t.size(); ++i) {
        int k = j;
        while (k < r.size() && r.at(k) != t.at(i))
            ++k;
        if (k >= r.size())
            break;
        map.append(k);
        j = k;
    }
    return map;
}

bool Marker::sameAs(const Marker& other) const
{
    return d->chromosome == other.d->chromosome && d->position == other.d->position
        && d->alleles == other.d->alleles;
}
