#pragma once

#include "core/datasets/ColumnView.h"

#include <QByteArray>
#include <QVector>

class DataView;

// Reads a genotype column (category texts are allele pairs joined by "_",
// "?_?" missing) as allele indexes or 1-based allele codes per view row.
class GenotypeColumnView
{
public:
    GenotypeColumnView() = default;
    GenotypeColumnView(const DataView& view, int column);
    virtual ~GenotypeColumnView() = default;

    void setColumn(const DataView& view, int column);

    void alleleIndexes(int row, int* first, int* second) const;
    void alleleCodes(int row, int* first, int* second) const;
    // alleleCodes of every view row at once: row i's codes go to first[i]
    // and second[i].
    void alleleCodeColumns(int* first, int* second) const;
    bool isMissing(int row) const;
    int alleleIndexSum(int row) const;
    int nonReferenceCount(int row) const;

    bool valid = false;
    bool multiAllelic = false;
    int alleleCount = -1;
    QVector<QByteArray> alleles;
    QVector<int> firstAllele;
    QVector<int> secondAllele;
    QVector<char> presentCategories;
    ColumnView<QByteArray> textView;
    ColumnView<int> indexView;
    QVector<QByteArray> categories;
    int categoryCount = 0;
    int rowCount = 0;

protected:
    // Category index of a row, or -1 when the row has none in the list.
    int categoryOf(int row) const
    {
        const int b = indexView.value(row);
        return b == INT_MIN || b < 0 || b >= categoryCount ? -1 : b;
    }

private:
    template <class Visit>
    void forEachRowSlot(Visit visit) const;
    void markPresentCategories();
    void parseAlleles();
    int alleleIndex(const QByteArray& allele);
};

// Counts how often each allele occurs over the called genotypes.
class AlleleCountView : public GenotypeColumnView
{
public:
    AlleleCountView() = default;
    AlleleCountView(const DataView& view, int column) : GenotypeColumnView(view, column) {}

    void countAlleles();
    bool minorAllele(double* frequency, QByteArray* allele) const;

    QVector<int> alleleCounts;
    int calledCount = 0;
};

// Codes genotypes relative to the most frequent allele.
class MajorAlleleView : public AlleleCountView
{
public:
    MajorAlleleView(const DataView& view, int column) : AlleleCountView(view, column) {}

    void chooseMajorAllele();
    void classifyCategories();
    // 0, 1 or 2 alleles differ from the major one; 3 missing.
    int genotypeClass(int row) const;

    int majorAllele = -1;
    int otherAllele = -1;
    QVector<int> genotypeClasses;
};
