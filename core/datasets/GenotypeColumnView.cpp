#include "core/datasets/GenotypeColumnView.h"

#include "core/datasets/DataView.h"

GenotypeColumnView::GenotypeColumnView(const DataView& view, int column)
{
    setColumn(view, column);
}

void GenotypeColumnView::setColumn(const DataView& view, int column)
{
    textView = ColumnView<QByteArray>(view, column);
    indexView = ColumnView<int>(view, column);
    categories = view.columnCategories(column);
    categoryCount = categories.size();
    rowCount = view.rowCount();
    markPresentCategories();
    parseAlleles();
    alleleCount = alleles.size();
    valid = alleleCount > 0;
    multiAllelic = alleleCount > 2;
}

void GenotypeColumnView::markPresentCategories()
{
    presentCategories = QVector<char>(categoryCount, 0);
    for (int row = 0; row < rowCount; ++row) {
        const int b = categoryOf(row);
        if (b >= 0)
            presentCategories[b] = 1;
    }
}

int GenotypeColumnView::alleleIndex(const QByteArray& allele)
{
    const int found = alleles.indexOf(allele);
    if (found >= 0)
        return found;
    alleles.append(allele);
    return alleles.size() - 1;
}

void GenotypeColumnView::parseAlleles()
{
    firstAllele = QVector<int>(categoryCount, 0);
    secondAllele = QVector<int>(categoryCount, 0);
    for (int i = 0; i < categoryCount; ++i) {
        if (!presentCategories[i])
            continue;
        const QByteArray& text = categories[i];
        const int u = text.indexOf('_');
        const QByteArray a = u < 0 ? QByteArray("") : text.left(u);
        if (a == "?") {
            firstAllele[i] = secondAllele[i] = -1;
            continue;
        }
        firstAllele[i] = alleleIndex(a);
        const QByteArray b = u < 0 ? text : text.mid(u + 1);
        if (b == "?") {
            firstAllele[i] = secondAllele[i] = -1;
            continue;
        }
        secondAllele[i] = alleleIndex(b);
    }
}

void GenotypeColumnView::alleleIndexes(int row, int* first, int* second) const
{
    const int b = categoryOf(row);
    *first = b < 0 ? -1 : firstAllele[b];
    *second = b < 0 ? -1 : secondAllele[b];
}

void GenotypeColumnView::alleleCodes(int row, int* first, int* second) const
{
    alleleIndexes(row, first, second);
    *first += 1;
    *second += 1;
}

bool GenotypeColumnView::isMissing(int row) const
{
    if (indexView.rowMissing(row))
        return true;
    const int b = categoryOf(row);
    return b < 0 || firstAllele[b] < 0 || secondAllele[b] < 0;
}

int GenotypeColumnView::alleleIndexSum(int row) const
{
    const int b = categoryOf(row);
    return b < 0 ? -2 : firstAllele[b] + secondAllele[b];
}

int GenotypeColumnView::nonReferenceCount(int row) const
{
    const int b = categoryOf(row);
    return b < 0 ? 0 : (secondAllele[b] > 0) + (firstAllele[b] > 0);
}

void AlleleCountView::countAlleles()
{
    alleleCounts = QVector<int>(alleleCount > 0 ? alleleCount : 0, 0);
    calledCount = 0;
    for (int row = 0; row < rowCount; ++row) {
        const int b = categoryOf(row);
        if (b < 0)
            continue;
        const int a1 = firstAllele[b];
        const int a2 = secondAllele[b];
        if (a1 < 0 || a2 < 0)
            continue;
        ++calledCount;
        ++alleleCounts[a1];
        ++alleleCounts[a2];
    }
}

bool AlleleCountView::minorAllele(double* frequency, QByteArray* allele) const
{
    if (alleleCounts.isEmpty() || !valid || multiAllelic)
        return false;
    if (alleleCount == 1) {
        *frequency = 0;
        *allele = alleles[0];
        return true;
    }
    const int total = alleleCounts[0] + alleleCounts[1];
    if (total == 0)
        return false;
    const int minor = alleleCounts[1] < alleleCounts[0] ? 1 : 0;
    *frequency = double(alleleCounts[minor]) / double(total);
    *allele = alleles[minor];
    return true;
}

void MajorAlleleView::chooseMajorAllele()
{
    countAlleles();
    if (alleleCount == 1) {
        alleles.append("?"); // a monomorphic column gets a second, missing allele
        alleleCounts.append(0);
    }
    if (alleleCount <= 2) {
        if (alleleCount == 2 && alleleCounts[0] > alleleCounts[1]) {
            majorAllele = 0;
            otherAllele = 1;
        } else if (alleleCount == 2) {
            const bool tieFirst =
                alleleCounts[0] == alleleCounts[1] && qstrcmp(alleles[0].constData(), alleles[1].constData()) < 0;
            majorAllele = tieFirst ? 0 : 1;
            otherAllele = tieFirst ? 1 : 0;
        } else {
            majorAllele = 0;
            otherAllele = 1;
        }
        return;
    }
    majorAllele = 0;
    for (int i = 1; i < alleleCounts.size(); ++i) {
        if (alleleCounts[i] > alleleCounts[majorAllele] ||
            (alleleCounts[i] == alleleCounts[majorAllele] &&
             qstrcmp(alleles[i].constData(), alleles[majorAllele].constData()) > 0))
            majorAllele = i;
    }
}

void MajorAlleleView::classifyCategories()
{
    genotypeClasses = QVector<int>(categoryCount, 255);
    for (int i = 0; i < categoryCount; ++i) {
        if (!presentCategories[i])
            continue;
        if (firstAllele[i] < 0 || secondAllele[i] < 0)
            genotypeClasses[i] = 3;
        else
            genotypeClasses[i] = (firstAllele[i] != majorAllele) + (secondAllele[i] != majorAllele);
    }
}

int MajorAlleleView::genotypeClass(int row) const
{
    if (indexView.rowMissing(row))
        return 3;
    const int b = categoryOf(row);
    return b < 0 || b >= genotypeClasses.size() ? 3 : genotypeClasses[b];
}
