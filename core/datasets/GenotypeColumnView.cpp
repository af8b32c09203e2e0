#include "core/datasets/GenotypeColumnView.h"

#include "core/datasets/DataView.h"

#include <QVarLengthArray>

#include <cstring>

GenotypeColumnView::GenotypeColumnView(const DataView& view, int column)
{
    setColumn(view, column);
}

void GenotypeColumnView::setColumn(const DataView& view, int column)
{
    textView = ColumnView<QByteArray>(view, column);
    indexView = ColumnView<int>(view, column);
    // A category block carries the column's category texts; taking them from
    // it spares the data set a look-up of the column's type (on a DSF file
    // the first one reads the header of every column).
    const ColumnBlock* block = indexView.columnBlock();
    const bool categorical = block && (block->type() == ColumnBlock::Indexed || block->type() == ColumnBlock::Coded);
    categories = categorical ? block->texts : view.columnCategories(column);
    categoryCount = categories.size();
    rowCount = view.rowCount();
    markPresentCategories();
    parseAlleles();
    alleleCount = alleles.size();
    valid = alleleCount > 0;
    multiAllelic = alleleCount > 2;
}

namespace {

// Category slots of packed category values: categoryOf(row) + 1, so that 0
// is "no category in the list". Unsigned compares send INT_MIN, negative
// and too large indexes to slot 0.
struct CodedSlots {
    const unsigned char* packed;
    unsigned count;
    unsigned operator()(int r) const
    {
        const unsigned code = (packed[r >> 2] >> (2 * (r & 3))) & 3u;
        return code < count ? code + 1 : 0;
    }
};

struct IndexedSlots {
    const unsigned char* packed;
    unsigned count;
    unsigned operator()(int r) const
    {
        qint32 index;
        memcpy(&index, packed + 4 * size_t(r), sizeof index);
        return unsigned(index) < count ? unsigned(index) + 1 : 0;
    }
};

// Visits view rows 0 .. n-1 with their slots until visit answers true.
// Separate loops per shape of the row arrays keep their tests out of the
// loop body.
template <class Slots, class Visit>
void visitSlots(const int* index, const int* order, int n, Slots slotOf, Visit visit)
{
    auto slotAt = [&slotOf](int r) { return r < 0 ? 0u : slotOf(r); };
    if (!order && !index) {
        for (int row = 0; row < n; ++row)
            if (visit(row, slotOf(row)))
                return;
    } else if (!order) {
        for (int row = 0; row < n; ++row)
            if (visit(row, slotAt(index[row])))
                return;
    } else {
        for (int row = 0; row < n; ++row)
            if (visit(row, slotAt(index ? index[order[row]] : order[row])))
                return;
    }
}

} // namespace

// Calls visit(row, categoryOf(row) + 1) for view rows from 0 until it
// answers true. The whole-column reads (the presence scan, the engine's code
// arrays) run for every row of every marker, so category columns are read
// straight from their packed values, not through the typed view's per-row
// type dispatch.
template <class Visit>
void GenotypeColumnView::forEachRowSlot(Visit visit) const
{
    const ColumnBlock* block = indexView.columnBlock();
    const int type = block ? block->type() : 0;
    const int n = rowCount;
    if (!indexView.isSameType() || (type != ColumnBlock::Indexed && type != ColumnBlock::Coded)) {
        for (int row = 0; row < n; ++row)
            if (visit(row, unsigned(categoryOf(row) + 1)))
                return;
        return;
    }
    const auto* packed = reinterpret_cast<const unsigned char*>(block->values.constData());
    const unsigned count = unsigned(categoryCount);
    const int* index = indexView.rowIndexData();
    const int* order = indexView.rowOrderData();
    if (type == ColumnBlock::Coded)
        visitSlots(index, order, n, CodedSlots{packed, count}, visit);
    else
        visitSlots(index, order, n, IndexedSlots{packed, count}, visit);
}

void GenotypeColumnView::markPresentCategories()
{
    // Slot 0 takes the rows without a category. Stored category lists
    // usually hold only texts that occur, so the scan mostly ends early.
    QVarLengthArray<char, 64> present(categoryCount + 1);
    std::fill(present.begin(), present.end(), 0);
    int missingSlots = categoryCount;
    forEachRowSlot([&](int, unsigned slot) {
        missingSlots -= slot != 0 && !present[slot];
        present[slot] = 1;
        return missingSlots == 0;
    });
    presentCategories = QVector<char>(present.constData() + 1, present.constData() + 1 + categoryCount);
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

void GenotypeColumnView::alleleCodeColumns(int* first, int* second) const
{
    // Both codes of each category slot (slot 0: no category) in one word:
    // one table load per row instead of a branch, and few live registers.
    QVarLengthArray<quint64, 64> codePairs(categoryCount + 1);
    codePairs[0] = 0;
    for (int b = 0; b < categoryCount; ++b)
        codePairs[b + 1] = quint32(firstAllele[b] + 1) | quint64(quint32(secondAllele[b] + 1)) << 32;
    const quint64* pairs = codePairs.constData();
    forEachRowSlot([first, second, pairs](int row, unsigned slot) {
        const quint64 pair = pairs[slot];
        first[row] = int(quint32(pair));
        second[row] = int(quint32(pair >> 32));
        return false;
    });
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
