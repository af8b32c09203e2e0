/*
 * Finds text in a view's column names, row labels, metadata or cells by scanning until the first
 * match. Each search builds a TextMatcher and must call prepare before matches, because prepare
 * builds the regular expression that matches uses. The return value tells whether the search ran
 * to an answer, and the hit itself comes back through the pointers.
 */
#include "core/datasets/DataViewSearch.h"

#include "core/datasets/DataView.h"
#include "core/datasets/MetaDataOptions.h"
#include "core/framework/VProgress.h"

#include <memory>

TextMatcher::TextMatcher(const QByteArray& pattern, int matchMode, bool sensitive)
    : patternBytes(pattern),
      patternText(QString::fromUtf8(pattern.constData(), int(qstrnlen(pattern.constData(), uint(pattern.size()))))),
      mode(matchMode),
      caseSensitive(sensitive)
{
}

bool TextMatcher::prepare(QString* error)
{
    if (mode != MatchRegExp)
        return true;
    expression = QRegExp(patternText, caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive, QRegExp::RegExp);
    if (expression.isValid())
        return true;
    if (error)
        *error = QStringLiteral("Invalid regular expression: %1.").arg(expression.errorString());
    return false;
}

bool TextMatcher::matches(const QByteArray& text) const
{
    switch (mode) {
    case MatchExact:
        if (caseSensitive)
            return text == patternBytes;
        return QString::fromUtf8(text).compare(patternText, Qt::CaseInsensitive) == 0;
    case MatchContains:
        if (caseSensitive)
            return text.indexOf(patternBytes) != -1;
        return QString::fromUtf8(text).contains(patternText, Qt::CaseInsensitive);
    case MatchRegExp:
        return expression.indexIn(QString::fromUtf8(text), 0) >= 0;
    // An unknown mode passes prepare and matches nothing, so a search with it reports no hit
    // rather than an error.
    default:
        return false;
    }
}

bool DataView::findColumn(const QByteArray& pattern, int start, int* found, int mode, bool caseSensitive,
                          QString* error) const
{
    *found = -1;
    TextMatcher matcher(pattern, mode, caseSensitive);
    if (!matcher.prepare(error))
        return false;
    // A start past the last column skips the loop and counts as a completed search without a hit.
    for (int c = start; c < columnCount(); ++c) {
        if (matcher.matches(columnName(c))) {
            *found = c;
            break;
        }
    }
    return true;
}

bool DataView::findRow(const QByteArray& pattern, int start, int* found, int mode, bool caseSensitive,
                       QString* error) const
{
    *found = -1;
    TextMatcher matcher(pattern, mode, caseSensitive);
    if (!matcher.prepare(error))
        return false;
    const int rows = rowCount();
    for (int r = start; r < rows; ++r) {
        if (matcher.matches(rowLabel(r))) {
            *found = r;
            break;
        }
    }
    return true;
}

bool DataView::findMetaDataValue(const QByteArray& pattern, int field, int start, int* found, int mode,
                                 bool caseSensitive, QString* error) const
{
    *found = -1;
    // Column metadata takes precedence; row metadata is searched only when the view has none for
    // its columns.
    MetaDataOptions* meta = columnMetaData ? columnMetaData : rowMetaDataObject;
    if (!meta)
        return false;
    const bool rowMeta = !columnMetaData;
    TextMatcher matcher(pattern, mode, caseSensitive);
    if (!matcher.prepare(error))
        return false;
    const ColumnView<QByteArray> texts = meta->fieldTextView(field, nullptr);
    const int records = meta->recordCount();
    for (int i = start; i < records; ++i) {
        // Row metadata is stored by position, so the view row i is translated before the lookup.
        // The caller still receives i, the view row, not the record.
        const int record = rowMeta && rowOrder ? rowOrder[i] : i;
        if (matcher.matches(texts.value(record))) {
            *found = i;
            break;
        }
    }
    return true;
}

bool DataView::findCell(const QByteArray& pattern, int startRow, int startColumn, int* foundRow, int* foundColumn,
                        int mode, bool caseSensitive, QString* error) const
{
    TextMatcher matcher(pattern, mode, caseSensitive);
    if (!matcher.prepare(error))
        return false;
    const qint64 rows = rowCount();
    const qint64 columns = columnCount();
    // The product needs 64 bits: 100000 rows by 50000 columns are 5000000000 cells. Progress takes
    // an int, so above two billion it counts in millions, here up to 5000.
    const qint64 cells = rows * columns;
    const bool inMillions = cells > 2000000000LL;
    const int total = int(inMillions ? cells / 1000000 : cells);
    std::unique_ptr<VProgress> progress(newProgress(QStringLiteral("Scanning data..."), total, true));

    // Column-major from the start cell, wrapping round to the cell before it.
    qint64 visited = 0;
    int row = startRow;
    int column = startColumn;
    // Counting visits rather than testing for the start cell ends the loop after one full round,
    // and an empty view is never asked for a cell.
    for (; visited < cells; ++visited) {
        if (!inMillions)
            progress->setProgress(int(visited));
        else if (visited % 1000000 == 0)
            progress->setProgress(int(visited / 1000000));
        // Cancelling leaves the found cell and the error text untouched, unlike a finished search
        // without a hit, which sets both coordinates to -1.
        if (progress->wasCanceled())
            return false;
        if (matcher.matches(cellText(row, column))) {
            *foundRow = row;
            *foundColumn = column;
            return true;
        }
        // With 3 rows and 2 columns, a start at row 1, column 1 visits rows 1 and 2 of column 1,
        // then all of column 0, and last row 0 of column 1.
        if (++row >= rows) {
            row = 0;
            if (++column >= columns)
                column = 0;
        }
    }
    *foundRow = -1;
    *foundColumn = -1;
    return true;
}
