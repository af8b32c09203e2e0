#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QSharedData>
#include <QSharedDataPointer>

// Shared data of a marker. Packed records extend it, so a record can stand
// wherever a Marker is expected; copy on write goes through clone().
class MarkerData : public QSharedData {
public:
    MarkerData() = default;
    MarkerData(const MarkerData&) = default;
    MarkerData& operator=(const MarkerData&) = delete;
    virtual ~MarkerData();
    virtual MarkerData* clone() const;

    // An int beside the reference count and the other ints last: no holes,
    // and a record's first field can fill the tail.
    int chromosome = -1;
    QByteArray id;
    QList<QByteArray> alleles;
    qint32 position = 0;
    int genotypeCount = 0;
    int bitsPerAllele = 0;
};

template <>
MarkerData* QSharedDataPointer<MarkerData>::clone();

// One variant site. Built by its creator (setPosition, then addAllele per
// allele), read-only once shared.
class Marker {
public:
    Marker();

    void setPosition(int chromosome, int position, const QByteArray& id);
    void addAllele(const QByteArray& allele);

    int chromosome() const { return d->chromosome; }
    int position() const { return d->position; }
    // The id, or "chromosome:position" when the id is empty.
    QByteArray id() const;
    const QList<QByteArray>& alleles() const { return d->alleles; }
    QByteArray allele(int code) const { return d->alleles.value(code); }
    int nAlleles() const { return d->alleles.size(); }
    int genotypeCount() const { return d->genotypeCount; }
    // Binary digits of nAlleles-1: 0 for one allele, 1 for two, 2 for 3-4...
    int bitsPerAllele() const { return d->bitsPerAllele; }
    static int bitsForAlleles(int nAlleles);

    // This marker (a target) against a reference: 0 when the alleles do not
    // fit, else the reference's allele count.
    int alleleMatchScore(const Marker& reference) const;
    // Reference code of target code c is list[c + 1].
    QList<int> alleleMap(const Marker& reference) const;
    // Same chromosome, position and allele list; the id is not compared.
    bool sameAs(const Marker& other) const;

protected:
    explicit Marker(MarkerData* data) : d(data) {}
    QSharedDataPointer<MarkerData> d;
};

Q_DECLARE_TYPEINFO(Marker, Q_MOVABLE_TYPE);
