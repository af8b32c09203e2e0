/*
 * Reads a column cell by cell for a data view, turning a view row into a block row through
 * blockRow and then the stored value into a variant or text. A negative block row or a null block
 * reads as missing. Each view owns one reference on its block, which copying raises and
 * destruction drops, while the row arrays are only borrowed and must outlive every copy. Damaged
 * category indexes give an empty result instead of an out-of-range read.
 */
#include "core/datasets/ColumnView.h"

#include "core/datasets/DataView.h"
#include "core/datasets/DsfWriterCore.h"

#include <cstdio>

ColumnViewBase::ColumnViewBase(const DataView& view, int column)
    : rowCount(view.rowCount()),
      rowIndex(view.rowIndexData(column)),
      rowOrder(view.rowOrderData()),
      block(view.columnBlock(column))
{
}

// No reference is taken here although the destructor drops one, so the block must arrive already
// held.
ColumnViewBase::ColumnViewBase(ColumnBlock* block, int rowCount, const int* rowIndex, const int* rowOrder)
    : rowCount(rowCount), rowIndex(rowIndex), rowOrder(rowOrder), block(block)
{
}

ColumnViewBase::ColumnViewBase(const ColumnViewBase& other)
    : rowCount(other.rowCount), rowIndex(other.rowIndex), rowOrder(other.rowOrder), block(other.block)
{
    if (block)
        block->refCount.ref();
}

ColumnViewBase& ColumnViewBase::operator=(const ColumnViewBase& other)
{
    if (this == &other)
        return *this;
    // The new reference is taken before the old one is dropped, so when both views share a block
    // its count never dips in between.
    if (other.block)
        other.block->refCount.ref();
    if (block)
        block->release();
    rowCount = other.rowCount;
    rowIndex = other.rowIndex;
    rowOrder = other.rowOrder;
    block = other.block;
    return *this;
}

ColumnViewBase::~ColumnViewBase()
{
    // Only lowers the count; the cache deletes the block later, once it is evicted or removed.
    if (block)
        block->release();
}

namespace {

// The pointer leads into the block's own texts, so it is good only while the block is held. With
// three texts, index 3 gives null.
const QByteArray* categoryText(const ColumnBlock* block, int r)
{
    const int index = block->categoryIndex(r);
    if (index < 0 || index >= block->texts.size())
        return nullptr; // a damaged index reads as no text
    return &block->texts[index];
}

// Formatted into a buffer of the call's own, so threads may read at once.
QByteArray formatted(const char* format, double value)
{
    char buffer[1024];
    const int n = snprintf(buffer, sizeof buffer, format, value);
    // snprintf returns the length it wanted, not what it wrote: a result of 2000 is cut to the
    // 1023 characters that fit, and a negative one gives empty text.
    return QByteArray(buffer, n < 0 ? 0 : std::min(n, int(sizeof buffer) - 1));
}

} // namespace

QVariant ColumnViewBase::toVariant(int i) const
{
    const int r = blockRow(i);
    if (r < 0 || !block)
        return QVariant();
    const int t = block->type();
    // A Coded block has two readings: in boolean format the code is the value, otherwise it is an
    // index into texts.
    const bool booleanCoded = t == ColumnBlock::Coded && block->format() == ColumnBlock::BooleanFormat;
    // Text cells return before the isMissing test, so a marker such as "?" comes back as text,
    // whereas a missing number or boolean gives an invalid variant.
    if (t == ColumnBlock::Indexed || (t == ColumnBlock::Coded && !booleanCoded)) {
        const QByteArray* text = categoryText(block, r);
        return text ? QVariant(*text) : QVariant();
    }
    if (t == ColumnBlock::TextList)
        return r < block->texts.size() ? QVariant(block->texts[r]) : QVariant();
    if (block->isMissing(r))
        return QVariant();
    switch (t) {
    case ColumnBlock::Bits:
        return QVariant(block->boolValue(r));
    case ColumnBlock::Int32:
        return QVariant(block->intValue(r));
    case ColumnBlock::Double:
        return QVariant(block->doubleValue(r));
    case ColumnBlock::Float:
        return QVariant(block->floatValue(r));
    case ColumnBlock::Coded: {
        const int code = block->intValue(r);
        // Code 2 has already left through isMissing, so the last branch catches code 3.
        return code == 1 ? QVariant(true) : code == 0 ? QVariant(false) : QVariant();
    }
    default:
        return QVariant();
    }
}

ColumnView<QByteArray>::ColumnView(const DataView& view, int column) : ColumnViewBase(view, column)
{
    // Matches the marker that isMissing of the block expects for the same format, so that
    // comparing texts finds missing categories.
    missingText = block && block->format() == ColumnBlock::GenotypeFormat ? QByteArray("?_?") : QByteArray("?");
}

ColumnView<QByteArray>::ColumnView(ColumnBlock* block, int rowCount, const int* rowIndex, const int* rowOrder,
                                   QByteArray missingText)
    : ColumnViewBase(block, rowCount, rowIndex, rowOrder), missingText(missingText)
{
}

QByteArray ColumnView<QByteArray>::value(int i) const
{
    const int r = blockRow(i);
    if (r < 0 || !block)
        return missingText;
    switch (block->type()) {
    case ColumnBlock::Bits:
        return block->intValue(r) ? QByteArray("1") : QByteArray("0");
    case ColumnBlock::Int32:
        return block->isMissing(r) ? missingText : QByteArray::number(block->intValue(r));
    case ColumnBlock::Double:
        return block->isMissing(r) ? missingText : formatted("%.15g", block->doubleValue(r));
    case ColumnBlock::Float:
        // Six digits suit a float's precision: 0.1f prints as "0.1", where "%.15g" would show
        // 0.100000001490116.
        return block->isMissing(r) ? missingText : formatted("%.6g", double(block->floatValue(r)));
    case ColumnBlock::Indexed: {
        const QByteArray* text = categoryText(block, r);
        // Empty rather than missingText, so a damaged index is not passed off as a missing cell.
        return text ? *text : QByteArray();
    }
    case ColumnBlock::TextList:
        return r < block->texts.size() ? block->texts[r] : QByteArray();
    case ColumnBlock::Coded: {
        if (block->format() == ColumnBlock::BooleanFormat) {
            const int code = block->intValue(r);
            return code == 1 ? QByteArray("1") : code == 0 ? QByteArray("0") : QByteArray("?");
        }
        const QByteArray* text = categoryText(block, r);
        return text ? *text : QByteArray();
    }
    default:
        return QByteArray("");
    }
}

// Compares the finished text, so a numeric cell is formatted on each call and a category counts as
// missing when its text equals missingText. The rowMissing method asks the block directly and
// ignores missingText.
bool ColumnView<QByteArray>::isMissing(int i) const
{
    return blockRow(i) < 0 || value(i) == missingText;
}
