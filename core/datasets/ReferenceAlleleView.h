#pragma once

#include "core/datasets/GenotypeColumnView.h"

#include <QString>
#include <QStringList>
#include <QVector>

class DataView;

// A genotype column read with the reference allele of its marker (a field of
// the view's column metadata) as allele 0.
class ReferenceAlleleView : public AlleleCountView
{
public:
    enum VariantType { Unknown = 0, Substitution = 1, SNV = 2, Insertion = 3, Deletion = 4 };

    ReferenceAlleleView(const DataView& view, int column, int field);
    // The field named exactly fieldName; invalid when there is none.
    ReferenceAlleleView(const DataView& view, int column, const QString& fieldName);

    void build(const DataView& view, int column, int field);
    int variantType() const;
    QString variantTypeName() const;

    QVector<int> alleleLengths;
    int maxAlleleLength = 0;
};

// The parts of an allele pair before and after its first "_"; without one,
// both are the whole text. Always true.
bool splitAlleles(const QString& text, QString* first, QString* second);
bool splitAlleles(const QString& text, QStringList* parts);
