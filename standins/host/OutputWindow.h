#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVector>

// One window of output records sent back by the worker.
class OutputWindow
{
public:
    // What the run's options put into the payload.
    struct Layout
    {
        int nSamples = 0;
        bool probabilities = false; // impute and gprobs
        bool entryFlags = false;    // impute and keeptargmismatches
        bool familyCounts = false;  // usepedigree
    };

    struct Entry
    {
        bool targetOnly = false;
        QByteArray chrom;
        qint32 pos = 0;
        QByteArray id;
        QList<QByteArray> alleles;
        QVector<int> allele1;
        QVector<int> allele2;
        QVector<double> probability; // of the called genotype, per sample
        double r2 = 0;               // squared correlation of call and expected count
        double varianceRatio = 0;
        bool imputed = false;
    };

    // False when the bytes do not hold exactly one window of this layout.
    bool decode(const QByteArray& bytes, const Layout& layout, QString* error);

    QList<Entry> entries;
    QVector<int> familyCounts;
};
