/*
 * Builds a result table from a stream of calls and writes it to a data set file. Columns are
 * declared, then each row starts with beginResultRow() and takes its cells from left to right;
 * m_currentCell is the next column to fill, and -1 means that no row is open. Values sit in one
 * vector per column, grouped by type, and cells that are left out become missing values so that
 * every column keeps step with the row labels. writeResults() comes last: it completes the open
 * row and records the path on success, or leaves a text in m_errorText.
 */
#include "vudi/VtrVudiLink.h"

#include "vudi/NumberConversion.h"
#include "vudi/ResultFile.h"
#include "vudi/VudiDataAccess.h"

#include "core/datasets/DsfWriter.h"

#include <cmath>
#include <limits>
#include <memory>

namespace {

// These values stand for a missing cell in int, double and text columns. Late columns, skipped
// cells and padding all have to use the same ones.
const int missingIntCell = std::numeric_limits<int>::min();
const double missingDoubleCell = -std::numeric_limits<double>::infinity();
const QByteArray missingTextCell("?");

QByteArray bytes(const char* text)
{
    return text ? QByteArray(text) : QByteArray();
}

QString writeFailure(const QString& path, const QString& reason)
{
    return reason.isEmpty() ? QStringLiteral("The results could not be written to %1.").arg(path)
                            : QStringLiteral("The results could not be written to %1: %2").arg(path, reason);
}

} // namespace

int VtrVudiLink::expectedRowCount()
{
    // The result only decides how much memory is reserved, so a wrong estimate does not change the
    // table. With 500 markers it is 500 for one row per marker and 1000 otherwise.
    const VudiDataOptionsData* data = m_dataOptions.constData();
    if (data->transmissionQc() && m_compOptions.constData()->transmissionProbandOut())
        return m_data ? m_data->markerRowCount() : 0;
    const bool onePerMarker =
        m_phenoOptions.constData()->haploAnalysis() || data->transmissionQc() || data->isCnv();
    return markerCount() * (onePerMarker ? 1 : 2);
}

bool VtrVudiLink::rowOpen() const
{
    // A row whose last cell is filled still counts as open until the next row replaces it or
    // beginResultTable() sets the position back to -1.
    return !m_rowLabels.isEmpty() && m_currentCell >= 0;
}

void VtrVudiLink::beginResultTable(const char* name)
{
    // A row left open by an earlier table is completed first, so that every
    // column keeps one entry per row label.
    if (rowOpen())
        while (m_currentCell < m_columns.size())
            addMissingCell();
    m_tableName = bytes(name);
    m_rowLabels.reserve(expectedRowCount());
    // Only the position is reset. Labels and columns of an earlier table stay, and cells are
    // ignored until beginResultRow() is called.
    m_currentCell = -1;
}

void VtrVudiLink::declareColumn(int type, const QByteArray& name)
{
    // Rows completed before this column existed get missing cells in it; an
    // open row gets its cell as it goes on.
    const int completedRows = m_rowLabels.size() - (rowOpen() ? 1 : 0);
    const int reserve = qMax(expectedRowCount(), completedRows);
    // The index counts within the type, not across the table: for int, double and int columns, the
    // third column gets index 1 in m_intColumns.
    ColumnSpec column{type, 0, name};
    switch (type) {
    case IntColumn:
        column.index = m_intColumns.size();
        m_intColumns.append(QVector<int>());
        m_intColumns.last().reserve(reserve);
        m_intColumns.last().fill(missingIntCell, completedRows);
        break;
    case DoubleColumn:
        column.index = m_doubleColumns.size();
        m_doubleColumns.append(QVector<double>());
        m_doubleColumns.last().reserve(reserve);
        m_doubleColumns.last().fill(missingDoubleCell, completedRows);
        break;
    default:
        column.index = m_textColumns.size();
        m_textColumns.append(QVector<QByteArray>());
        m_textColumns.last().reserve(reserve);
        m_textColumns.last().fill(missingTextCell, completedRows);
        break;
    }
    m_columns.append(column);
}

void VtrVudiLink::addStringColumn(const char* name)
{
    declareColumn(TextColumn, bytes(name));
}

void VtrVudiLink::addIntColumn(const char* name)
{
    declareColumn(IntColumn, bytes(name));
}

void VtrVudiLink::addDoubleColumn(const char* name)
{
    declareColumn(DoubleColumn, bytes(name));
}

void VtrVudiLink::addGroupingColumn(const char* name)
{
    const QVector<int>& source = m_dataOptions.detach()->groupingSource();
    QVector<QByteArray> labels;
    // A source that is no phenotype column is answered as not categorical.
    if (!source.isEmpty() && m_data && m_data->phenotypeCategories(source.first(), &labels)) {
        // The answer is kept for addGroupingCell(), which has to send labels to a text column and
        // numbers to an int column.
        m_groupingIsCategorical = true;
        m_groupingLabels = labels;
        addStringColumn(name);
    } else {
        m_groupingIsCategorical = false;
        addIntColumn(name);
    }
}

void VtrVudiLink::addPValueColumn(const char* name)
{
    addDoubleColumn(name);
    // addPValueCell() tests the same option to decide on a second cell. The option must not change
    // while the table is being built, or cells and columns would no longer pair up.
    if (m_compOptions.constData()->outputNegLog10P()) {
        const QByteArray companion =
            (QStringLiteral("-log10 ") + QString::fromUtf8(bytes(name))).toLatin1();
        addDoubleColumn(companion.constData());
    }
}

void VtrVudiLink::beginResultRow(const char* label)
{
    if (rowOpen())
        while (m_currentCell < m_columns.size())
            addMissingCell();
    m_rowLabels.append(bytes(label));
    m_currentCell = 0;
}

// Finds the next column of the wanted type and gives missing cells to the columns it passes. With
// text, int and double columns and a double as the first cell, the text and int columns become
// missing and the double lands in the third. If no such column is left, the rest of the row has
// been filled with missing cells, and -1 makes the caller drop its value.
int VtrVudiLink::advanceToColumnOf(int type)
{
    while (m_currentCell < m_columns.size() && m_columns[m_currentCell].type != type)
        addMissingCell();
    return m_currentCell < m_columns.size() ? m_currentCell : -1;
}

void VtrVudiLink::addStringCell(const char* text)
{
    if (!rowOpen())
        return;
    const int column = advanceToColumnOf(TextColumn);
    if (column < 0)
        return;
    const QByteArray value = bytes(text);
    m_textColumns[m_columns[column].index].append(value.isEmpty() ? missingTextCell : value);
    ++m_currentCell;
}

void VtrVudiLink::addIntCell(int value)
{
    if (!rowOpen())
        return;
    const int column = advanceToColumnOf(IntColumn);
    if (column < 0)
        return;
    m_intColumns[m_columns[column].index].append(value);
    ++m_currentCell;
}

void VtrVudiLink::addDoubleCell(double value)
{
    if (!rowOpen())
        return;
    const int column = advanceToColumnOf(DoubleColumn);
    if (column < 0)
        return;
    m_doubleColumns[m_columns[column].index].append(value);
    ++m_currentCell;
}

void VtrVudiLink::addGroupingCell(double value)
{
    int index = 0;
    if (m_groupingIsCategorical) {
        // The value is used as an index into the labels: with the two labels "low" and "high", 1
        // gives "high", while 2 is out of range and gives a missing cell.
        if (truncateToInt(value, &index) && index >= 0 && index < m_groupingLabels.size())
            addStringCell(m_groupingLabels[index].constData());
        else
            addMissingCell(); // the missing code -999 among them
        return;
    }
    // NaN and values beyond the int range are no grouping value either.
    if (value == -999.0 || !truncateToInt(value, &index))
        addMissingCell();
    else
        addIntCell(index);
}

void VtrVudiLink::addPValueCell(double p)
{
    addDoubleCell(p);
    if (m_compOptions.constData()->outputNegLog10P())
        addDoubleCell(negLog10PValue(p));
}

void VtrVudiLink::addMissingCell()
{
    // With no row open this returns without moving the position. The loops that complete a row
    // therefore have to test rowOpen() first, or they would never end at position -1.
    if (!rowOpen() || m_currentCell >= m_columns.size())
        return;
    const ColumnSpec& column = m_columns[m_currentCell];
    switch (column.type) {
    case IntColumn:
        m_intColumns[column.index].append(missingIntCell);
        break;
    case DoubleColumn:
        m_doubleColumns[column.index].append(missingDoubleCell);
        break;
    default:
        m_textColumns[column.index].append(missingTextCell);
        break;
    }
    ++m_currentCell;
}

QString VtrVudiLink::resultDataSetName()
{
    const VudiCompOptionsData* comp = m_compOptions.constData();
    if (!m_dataOptions.constData()->transmissionQc())
        return QStringLiteral("VUDI Results");
    // The order matches the output code chosen in fbatParameters(): marker before proband, and all
    // details when neither is set. The two must change together, or the name would not fit the
    // table.
    if (comp->transmissionMarkerOut())
        return QStringLiteral("VUDI QA Results (by Marker)");
    if (comp->transmissionProbandOut())
        return QStringLiteral("VUDI QA Results (by Proband)");
    return QStringLiteral("VUDI QA Results (All Details)");
}

QString VtrVudiLink::emptyTableReason() const
{
    // Both being empty is tested first, since the next test would otherwise report it as a table
    // without rows.
    if (m_rowLabels.isEmpty() && m_columns.isEmpty())
        return QStringLiteral("The engine returned no result table");
    if (m_rowLabels.isEmpty())
        return QStringLiteral("The engine's result table has no rows");
    if (m_columns.isEmpty())
        return QStringLiteral("The engine's result table has no columns");
    return QString();
}

void VtrVudiLink::writeResults(ResultFile* reserved)
{
    const QString path = outputDataSetPath();
    const QString emptyReason = emptyTableReason();
    if (!emptyReason.isEmpty()) {
        // No file is no result of this run: a caller must not take an older
        // file at the path for one, so the run says so after the engine's text.
        const QString note = QStringLiteral("%1; %2 was not written.").arg(emptyReason, path);
        m_errorText = m_errorText.isEmpty() ? note : m_errorText + QLatin1Char(' ') + note;
        return;
    }
    // No further row will come to complete the last one, so it is completed here.
    if (rowOpen())
        while (m_currentCell < m_columns.size())
            addMissingCell();
    // Int and double columns go to the writer as bare pointers without a length, so a column
    // shorter than the row count would be read past its end.
    padColumnsToRowCount();

    const int rows = m_rowLabels.size();
    std::unique_ptr<ResultFile> ownFile; // declared first: it outlives the writer's file
    if (!reserved) {
        ownFile.reset(new ResultFile);
        QString reason;
        if (!ownFile->reserve(path, &reason)) {
            m_errorText = writeFailure(path, reason + QLatin1Char('.')); // replaces the engine's text
            return;
        }
        reserved = ownFile.get();
    }
    DsfWriter writer(reserved->outputPath(), resultDataSetName(), rows, reserved->temporaryPath());
    if (!writer.isOpen()) {
        m_errorText = writeFailure(path, DsfWriter::lastError()); // replaces the engine's text
        return;
    }
    const int nul = m_tableName.indexOf('\0');
    const QString header = QString::fromUtf8(nul < 0 ? m_tableName : m_tableName.left(nul));
    bool written = writer.writeRowLabels(header, m_rowLabels, false);
    for (int c = 0; written && c < m_columns.size(); ++c) {
        const ColumnSpec& column = m_columns[c];
        switch (column.type) {
        case TextColumn:
            written = writer.writeCategoricalColumn(column.name, m_textColumns[column.index], 0);
            break;
        case IntColumn:
            written = writer.writeIntColumn(column.name, m_intColumns[column.index].constData(), 0);
            break;
        default:
            written = writer.writeDoubleColumn(column.name, m_doubleColumns[column.index].constData(), 0);
            break;
        }
    }
    if (written && writer.finish()) {
        // Only a finished file is recorded, so outputDescriptions() lists no path whose writing
        // failed.
        m_writtenPaths.append(path);
        return;
    }
    // A file that could not be completed is removed; saying so is the one
    // error line of the run, in place of the engine's text.
    const QString reason = DsfWriter::lastError();
    // The reason is fetched before this call because lastError() belongs to the writer class and
    // not to this one object, so later writer work could replace it.
    writer.discard();
    m_errorText = writeFailure(path, reason);
}

void VtrVudiLink::padColumnsToRowCount()
{
    const int rows = m_rowLabels.size();
    for (QVector<int>& column : m_intColumns)
        while (column.size() < rows)
            column.append(missingIntCell);
    for (QVector<double>& column : m_doubleColumns)
        while (column.size() < rows)
            column.append(missingDoubleCell);
    for (QVector<QByteArray>& column : m_textColumns)
        while (column.size() < rows)
            column.append(missingTextCell);
}

QStringList VtrVudiLink::writtenPaths() const
{
    return m_writtenPaths;
}
