#pragma once

#include <QString>
#include <QVector>

class DataView;

enum GenotypeCoding { CodingAdditive = 0, CodingDominant = 1, CodingRecessive = 2 };

// One code per view row of a genotype column under the coding, counted
// against the reference allele of marker-map field referenceField, or against
// the most frequent allele when referenceField is negative. Rows left uncoded
// hold negative infinity. The texts are written only with classCounts.
QVector<double> genotypeCodes(const DataView& view, int column, int coding, int referenceField,
                              bool allowMultiAllelic, QString* otherAlleles, QString* referenceAllele,
                              QVector<int>* classCounts);

// A plain-text report of every column as its reference-allele view sees it.
QString describeGenotypeColumns(const DataView& view);
