#pragma once

#include <QByteArray>
#include <QList>
#include <QVector>

// One marker record as the host sends it; per-sample vectors follow the
// panel's sample order, -1 stands for a missing allele.
struct StreamRecord {
    QByteArray chrom;
    qint32 pos = 0;
    QByteArray id;
    QList<QByteArray> alleles;
    QVector<int> allele1;
    QVector<int> allele2;
    QVector<bool> phased;
};
