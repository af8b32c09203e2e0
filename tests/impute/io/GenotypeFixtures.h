/*
 * Builds markers, sample sets and stream records from short literals, so that a test states just
 * the values it is about.
 */
#pragma once

#include "impute/io/model/Marker.h"
#include "impute/io/model/SampleRegistry.h"
#include "impute/io/model/SampleSet.h"
#include "impute/io/model/StreamRecord.h"

#include <QByteArray>
#include <QList>
#include <QVector>

// Small builders shared by the genotype model tests.

inline Marker makeMarker(int chromosome, int position, const QList<QByteArray>& alleles,
                         const QByteArray& id = QByteArray())
{
    Marker marker;
    marker.setPosition(chromosome, position, id);
    for (const QByteArray& allele : alleles)
        marker.addAllele(allele);
    return marker;
}

// A marker with n alleles named A0, A1, ...
inline Marker markerWithAlleles(int n, int position = 100)
{
    QList<QByteArray> alleles;
    for (int i = 0; i < n; ++i)
        alleles.append("A" + QByteArray::number(i));
    return makeMarker(0, position, alleles);
}

// A set of fresh samples named prefix0, prefix1, ...
inline SampleSet makeSamples(const QByteArray& prefix, int n)
{
    SampleSet set;
    // The set stores registry indices, not names, so each name goes through the SampleRegistry
    // first.
    for (int i = 0; i < n; ++i)
        set.add(SampleRegistry::indexOf(prefix + QByteArray::number(i)));
    return set;
}

// One sample's genotype: two codes that index the record's allele list, and whether their order is
// known.
struct Call {
    int a1;
    int a2;
    bool phased;
};

inline StreamRecord streamRecord(const QList<QByteArray>& alleles, const QList<Call>& calls,
                                 qint32 pos = 1000, const QByteArray& chrom = "chr1")
{
    StreamRecord record;
    record.chrom = chrom;
    record.pos = pos;
    record.alleles = alleles;
    // Each call adds one entry to all three vectors, so they stay equally long and index i means
    // the same sample in each.
    for (const Call& call : calls) {
        record.allele1.append(call.a1);
        record.allele2.append(call.a2);
        record.phased.append(call.phased);
    }
    return record;
}

// For n = 3 this gives A0, A1, A2; for 0 the list is empty.
inline QList<QByteArray> alleleNames(int n)
{
    QList<QByteArray> names;
    for (int i = 0; i < n; ++i)
        names.append("A" + QByteArray::number(i));
    return names;
}
