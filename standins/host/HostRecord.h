#pragma once

#include <QByteArray>
#include <QList>
#include <QVector>

// One variant record as the host serves it: alleles by index per sample,
// -1 for a missing allele, and whether the sample's two alleles are phased.
struct HostRecord
{
    QByteArray chrom;
    qint32 pos = 0;
    QByteArray id;
    QList<QByteArray> alleles;
    QVector<int> allele1;
    QVector<int> allele2;
    QVector<bool> phased;
};
