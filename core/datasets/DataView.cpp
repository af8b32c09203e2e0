/*
 * Maps view cells to data set cells through index vectors, so selecting and sorting rewrite
 * indexes and leave the data in place. A view column leads through columnDataSets and columnIds to
 * a data set and its column; a view row leads through the optional rowOrder to a position, and
 * from there through that data set's rowIndexes entry to a row, where a negative number means no
 * row. setDataSet starts with the identity mapping, later selections compose with it, and the
 * metadata objects are remapped alongside. Data sets and the rowOrder array are borrowed and must
 * outlive the view.
 */
#include "core/datasets/DataView.h"

#include "core/datasets/DataSet.h"
#include "core/datasets/MetaDataOptions.h"
#include "core/values/NaturalCompare.h"

#include <QSet>

#include <algorithm>

DataView::DataView()
    : rowOrder(nullptr), storedRowCount(-1), primaryDataSet(0), columnMetaData(nullptr), rowMetaDataObject(nullptr)
{
}

DataView::DataView(const DataView& other) : DataView()
{
    *this = other;
}

DataView& DataView::operator=(const DataView& other)
{
    // Without this test, clearMetaData below would delete the very objects that are about to be
    // cloned.
    if (this == &other)
        return *this;
    // Only the pointer is copied, so both views then depend on the same order array staying alive.
    rowOrder = other.rowOrder;
    storedRowCount = other.storedRowCount;
    primaryDataSet = other.primaryDataSet;
    columnIds = other.columnIds;
    columnDataSets = other.columnDataSets;
    sourceColumns = other.sourceColumns;
    sourceRows = other.sourceRows;
    dataSets = other.dataSets;
    rowIndexes = other.rowIndexes;
    clearMetaData();
    columnMetaData = other.columnMetaData ? other.columnMetaData->clone() : nullptr;
    rowMetaDataObject = other.rowMetaDataObject ? other.rowMetaDataObject->clone() : nullptr;
    return *this;
}

DataView::~DataView()
{
    clearMetaData();
}

void DataView::clearMetaData()
{
    delete columnMetaData;
    delete rowMetaDataObject;
    columnMetaData = nullptr;
    rowMetaDataObject = nullptr;
}

void DataView::setColumnMetaData(MetaDataOptions* meta)
{
    // Passing the object already held must not delete it, since it is stored again below.
    if (meta != columnMetaData)
        delete columnMetaData;
    columnMetaData = meta;
}

void DataView::setRowMetaData(MetaDataOptions* meta)
{
    if (meta != rowMetaDataObject)
        delete rowMetaDataObject;
    rowMetaDataObject = meta;
}

void DataView::setDataSet(DataSet* set)
{
    dataSets = {set};
    const int columns = set->columnCount();
    columnIds.resize(columns);
    for (int c = 0; c < columns; ++c)
        columnIds[c] = c;
    columnDataSets = QVector<signed char>(columns, 0);
    QVector<int> rows(set->rowCount());
    for (int r = 0; r < rows.size(); ++r)
        rows[r] = r;
    rowIndexes = {rows};
    rowOrder = nullptr;
    storedRowCount = -1;
    primaryDataSet = 0;
    columnMetaData = nullptr;
    rowMetaDataObject = nullptr;
}

int DataView::rowCount() const
{
    if (storedRowCount >= 0)
        return storedRowCount;
    return rowIndexes.isEmpty() ? 0 : rowIndexes[0].size();
}

// With rowOrder {2, 0, 1} and rowIndexes[k] {5, -1, 7}, view row 0 is position 2 and so row 7,
// while view row 2 is position 1 and has no row in data set k. Neither i nor k is range-checked.
int DataView::dataSetRow(int i, int k) const
{
    const int p = rowOrder ? rowOrder[i] : i;
    return rowIndexes[k][p];
}

QByteArray DataView::rowLabel(int i) const
{
    const int r = dataSetRow(i, primaryDataSet);
    // A row the primary data set lacks is never asked of it.
    return r < 0 ? QByteArray("?") : dataSets[primaryDataSet]->rowLabel(r);
}

QByteArray DataView::rowLabelHeader() const
{
    return dataSets.isEmpty() ? QByteArray() : dataSets[primaryDataSet]->rowLabelHeader();
}

int DataView::rowLabelMaxWidth() const
{
    return dataSets.isEmpty() ? -1 : dataSets[primaryDataSet]->rowLabelMaxWidth();
}

QByteArray DataView::columnName(int c) const
{
    return dataSets[columnDataSets[c]]->columnName(columnIds[c]);
}

int DataView::columnFormat(int c) const
{
    return dataSets[columnDataSets[c]]->columnFormat(columnIds[c]);
}

int DataView::columnType(int c) const
{
    return dataSets[columnDataSets[c]]->columnType(columnIds[c]);
}

int DataView::columnValueKind(int c) const
{
    return dataSets[columnDataSets[c]]->columnValueKind(columnIds[c]);
}

int DataView::columnStorageKind(int c) const
{
    return dataSets[columnDataSets[c]]->columnStorageKind(columnIds[c]);
}

QVector<QByteArray> DataView::columnCategories(int c) const
{
    return dataSets[columnDataSets[c]]->columnCategories(columnIds[c]);
}

// Stops at the first data set that fails, leaving the later ones unloaded; a view without data
// sets succeeds.
bool DataView::preloadAll() const
{
    for (DataSet* set : dataSets)
        if (!set->preload())
            return false;
    return true;
}

const int* DataView::rowIndexData(int column) const
{
    return rowIndexes[columnDataSets[column]].constData();
}

ColumnBlock* DataView::columnBlock(int column) const
{
    return dataSets[columnDataSets[column]]->column(columnIds[column]);
}

// The indexes refer to the view's present columns, not to data set columns. With columnIds {4, 7,
// 9}, selecting {2, 0} gives {9, 4}. The new lists are built aside because the old ones are still
// being read.
void DataView::selectColumns(const QVector<int>& indexes)
{
    QVector<int> ids(indexes.size());
    QVector<signed char> sets(indexes.size());
    for (int i = 0; i < indexes.size(); ++i) {
        ids[i] = columnIds[indexes[i]];
        sets[i] = columnDataSets[indexes[i]];
    }
    columnIds = ids;
    columnDataSets = sets;
    if (columnMetaData) {
        // The old object has to live until remapped has read it, so it is deleted last.
        MetaDataOptions* old = columnMetaData;
        columnMetaData = old->remapped(indexes);
        delete old;
    }
    // An empty sourceColumns stands for the identity, so the first selection is stored as it is.
    // Later ones are looked up through it: {3, 5, 8} followed by {2, 0} becomes {8, 3}, still
    // counted in the columns the view began with.
    if (sourceColumns.isEmpty()) {
        sourceColumns = indexes;
    } else {
        QVector<int> source(indexes.size());
        for (int i = 0; i < indexes.size(); ++i)
            source[i] = sourceColumns[indexes[i]];
        sourceColumns = source;
    }
}

void DataView::selectRows(const QVector<int>& rows)
{
    // Each data set's index gets the same picks, which keeps the vectors equally long and aligned
    // by position. A negative entry in rows makes a gap in all of them: index {5, 6, 7} with rows
    // {2, -1} becomes {7, -1}.
    for (QVector<int>& index : rowIndexes) {
        QVector<int> picked(rows.size());
        for (int j = 0; j < rows.size(); ++j)
            picked[j] = rows[j] >= 0 ? index[rows[j]] : -1;
        index = picked;
    }
    if (rowMetaDataObject) {
        MetaDataOptions* old = rowMetaDataObject;
        rowMetaDataObject = old->remapped(rows);
        delete old;
    }
    if (sourceRows.isEmpty()) {
        sourceRows = rows;
    } else {
        // Composes with the earlier selection as for columns, but a gap has no source row and
        // stays -1.
        QVector<int> source(rows.size());
        for (int j = 0; j < rows.size(); ++j)
            source[j] = rows[j] < 0 ? -1 : sourceRows[rows[j]];
        sourceRows = source;
    }
}

namespace {

// Missing values sort as the smallest value: first ascending, last descending.
template <class T>
void sortByValues(QVector<int>& positions, const ColumnView<T>& view, bool descending)
{
    // The sort is stable, so rows with equal values keep their previous order, and sorting by one
    // column and then another leaves the first order within ties.
    std::stable_sort(positions.begin(), positions.end(), [&](int p, int q) {
        const bool pMissing = view.rowMissing(p);
        const bool qMissing = view.rowMissing(q);
        if (pMissing || qMissing) {
            // Two missing values count as equal; answering true in both directions would break the
            // strict ordering that std::stable_sort requires.
            if (pMissing && qMissing)
                return false;
            return pMissing ? !descending : descending;
        }
        const T a = view.value(p);
        const T b = view.value(q);
        // Descending swaps the operands instead of negating the result, because the negation would
        // also be true for equal values.
        return descending ? b < a : a < b;
    });
}

} // namespace

void DataView::sortRows(int column, bool descending)
{
    const int n = rowCount();
    QVector<int> positions(n);
    // Positions start in the order now shown, so ties are resolved by what the user of the view
    // sees.
    for (int i = 0; i < n; ++i)
        positions[i] = rowOrder ? rowOrder[i] : i;
    switch (columnStorageKind(column)) {
    case 0: {
        ColumnView<bool> view(*this, column);
        // The view is asked by position, and positions already include rowOrder; leaving the order
        // in the view would apply it twice. The same holds in the other cases.
        view.clearRowOrder();
        sortByValues(positions, view, descending);
        break;
    }
    case 1: {
        ColumnView<int> view(*this, column);
        view.clearRowOrder();
        sortByValues(positions, view, descending);
        break;
    }
    case 2: {
        ColumnView<float> view(*this, column);
        view.clearRowOrder();
        sortByValues(positions, view, descending);
        break;
    }
    case 3: {
        ColumnView<double> view(*this, column);
        view.clearRowOrder();
        sortByValues(positions, view, descending);
        break;
    }
    default: {
        // Categorical and genotype columns are compared by their text in natural order. There is
        // no separate test for missing rows here: they sort by the text the view returns for them.
        ColumnView<QByteArray> view(*this, column);
        view.clearRowOrder();
        // Texts read once per position, not once per comparison.
        QHash<int, QByteArray> texts;
        for (int p : positions)
            texts.insert(p, view.value(p));
        // Every position has its text in the hash by now, so the lookups in the comparison insert
        // nothing.
        std::stable_sort(positions.begin(), positions.end(), [&](int p, int q) {
            return descending ? naturalCompare(texts[q], texts[p]) < 0 : naturalCompare(texts[p], texts[q]) < 0;
        });
        break;
    }
    }
    // The sorted positions have absorbed the old order, so it is dropped and the sort is written
    // into the indexes themselves. Index {10, 11, 12} with positions {2, 0, 1} becomes {12, 10,
    // 11}.
    rowOrder = nullptr;
    for (QVector<int>& index : rowIndexes) {
        QVector<int> sorted(n);
        for (int j = 0; j < n; ++j)
            sorted[j] = index[positions[j]];
        index = sorted;
    }
    // Row metadata records are kept by position, so they must move by the same permutation as the
    // indexes or they would describe other rows.
    if (rowMetaDataObject) {
        MetaDataOptions* old = rowMetaDataObject;
        rowMetaDataObject = old->remapped(positions);
        delete old;
    }
}

QByteArray DataView::cellText(int row, int column) const
{
    return ColumnView<QByteArray>(*this, column).value(row);
}

QVariant DataView::cellValue(int row, int column) const
{
    return ColumnViewBase(*this, column).toVariant(row);
}

ColumnView<QByteArray> DataView::rowLabelView() const
{
    if (dataSets.isEmpty())
        return ColumnView<QByteArray>();
    ColumnBlock* labels = dataSets[primaryDataSet]->rowLabels();
    // The text for a missing row depends on the label format; a null label block falls back to the
    // plain question mark.
    const QByteArray missing =
        labels && labels->format() == ColumnBlock::GenotypeFormat ? QByteArray("?_?") : QByteArray("?");
    return ColumnView<QByteArray>(labels, rowCount(), rowIndexes[primaryDataSet].constData(), rowOrder, missing);
}

// Collects distinct category indexes in view row order, for a list of texts, a count, or both,
// depending on which pointers are given. Missing rows are noted apart, since they have no index to
// put in the set.
void DataView::distinctScan(int column, int limit, QList<QByteArray>* texts, int* count) const
{
    const QVector<QByteArray> categories = columnCategories(column);
    ColumnView<int> view(*this, column);
    QSet<int> seen;
    bool missingSeen = false;
    const int n = rowCount();
    for (int i = 0; i < n; ++i) {
        if (view.rowMissing(i)) {
            missingSeen = true;
            continue;
        }
        const int index = view.value(i);
        if (seen.contains(index))
            continue;
        seen.insert(index);
        // An index outside the category list yields an empty text, so the list is not read out of
        // range.
        if (texts)
            texts->append(index >= 0 && index < categories.size() ? categories[index] : QByteArray());
        // A count beyond the limit is only a lower bound: with limit 3 the scan ends at the fourth
        // distinct index, and missing rows further down go unnoticed. Listing texts without a
        // count ignores the limit.
        if (count && seen.size() > limit)
            break;
    }
    // The missing mark comes last and is left out when a category already has that same text.
    if (texts && missingSeen && !texts->contains(QByteArray("?")))
        texts->append(QByteArray("?"));
    if (count)
        *count = seen.size() + (missingSeen ? 1 : 0);
}

// A TextList column answers with its whole category list, including texts that no view row may
// use. Indexed and Coded columns are scanned, so they list just what the view's rows contain;
// other types give an empty list.
QList<QByteArray> DataView::distinctValues(int column) const
{
    const int type = columnType(column);
    if (type == ColumnBlock::TextList)
        return columnCategories(column).toList();
    if (type != ColumnBlock::Indexed && type != ColumnBlock::Coded)
        return {};
    QList<QByteArray> texts;
    distinctScan(column, 0, &texts, nullptr);
    return texts;
}

int DataView::distinctValueCount(int column, int limit) const
{
    const int type = columnType(column);
    if (type == ColumnBlock::TextList)
        return columnCategories(column).size();
    if (type != ColumnBlock::Indexed && type != ColumnBlock::Coded)
        return 0;
    int count = 0;
    distinctScan(column, limit, nullptr, &count);
    return count;
}

int DataView::columnMaxWidth(int column) const
{
    // Widths are counted in UTF-8 bytes, not characters, and cover the name and the categories but
    // not numeric values.
    int width = columnName(column).size();
    for (const QByteArray& text : columnCategories(column))
        width = std::max(width, int(text.size()));
    return width;
}

QVector<int> DataView::sourceColumnIndexes() const
{
    QVector<int> out(columnCount());
    for (int i = 0; i < out.size(); ++i)
        out[i] = sourceColumns.isEmpty() ? i : sourceColumns[i];
    return out;
}

QVector<int> DataView::sourceRowIndexes() const
{
    QVector<int> out(rowCount());
    for (int i = 0; i < out.size(); ++i)
        out[i] = sourceRows.isEmpty() ? i : sourceRows[i];
    return out;
}

namespace {

QByteArray labelFor(const QByteArray& name, MetaDataOptions* meta, int record)
{
    // A name that starts with these two letters, in either case, is its own label and needs no
    // metadata. The size test comes first because two bytes are read.
    if (name.size() >= 2 && QByteArray(name.constData(), 2).toLower() == "rs")
        return name;
    if (!meta)
        return QByteArray();
    const int field = meta->identifierField();
    if (field < 0)
        return QByteArray();
    const QByteArray raw = meta->value(field, record);
    // The value ends at its first zero byte, if it has one, and passing through QString replaces
    // malformed UTF-8.
    return QString::fromUtf8(raw.constData(), int(qstrnlen(raw.constData(), uint(raw.size())))).toUtf8();
}

} // namespace

QByteArray DataView::markerLabel(int column) const
{
    return labelFor(columnName(column), columnMetaData, column);
}

QByteArray DataView::rowMarkerLabel(int row) const
{
    // rowLabel applies the row order itself, but metadata records are stored by position, so the
    // record number has to be translated here.
    return labelFor(rowLabel(row), rowMetaDataObject, rowOrder ? rowOrder[row] : row);
}
