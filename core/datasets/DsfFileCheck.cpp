/*
 * Tests whether the ids, sizes and codes stored in a DSF file agree with each other, so that later
 * reads can rely on them. The row count must be known before checkColumns, which verifies the
 * column ids and each cell's length in one pass. categoriesFit and codesWithinCategories then deal
 * with a single column, the latter on a block that is already loaded. Failures return false, with
 * a message when the caller gave a place for it.
 */
#include "core/datasets/DsfFileCheck.h"

#include <QFileInfo>

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// The largest value block a QByteArray can hold; anything larger cannot be
// decoded, whatever the file stores.
const qint64 kMaxBlockBytes = qint64(INT_MAX) - 64;

QString columnLabel(const QByteArray& name)
{
    // The cut at 200 bytes keeps a very long stored name from filling the message.
    return QString::fromUtf8(name.left(200));
}

// Returning false lets a check report and leave in one statement. A null error is allowed, for
// callers that want only the verdict.
bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

// Meant for queries that yield one row, so a step without a row is treated as a read failure.
// isNull is needed because SQLite returns NULL for MIN or MAX of an empty table, which reads as 0
// through columnInt64.
bool queryInt64(SQLiteDatabase& database, const QString& path, const QString& sql, qint64* value, bool* isNull,
                QString* error)
{
    SQLiteStatement statement;
    if (!database.prepare(statement, sql) || !statement.step())
        return DsfFileCheck::unreadable(database, path, error);
    *isNull = statement.isNull(0);
    *value = statement.columnInt64(0);
    return true;
}

} // namespace

namespace DsfFileCheck {

bool unreadable(SQLiteDatabase& database, const QString& path, QString* error)
{
    return fail(error, QStringLiteral("Unable to read %1: %2.").arg(path, QString::fromUtf8(database.errorMessage())));
}

// Partly filled bytes are rounded up: 10 rows take 2 bytes as Bits, 3 as Coded at two bits each,
// 40 as Int32 and 80 as Double. A type without a packed form gives -1, which fitsOneBlock rejects.
qint64 packedBytes(int type, qint64 rows)
{
    switch (type) {
    case ColumnBlock::Bits:
        return (rows + 7) / 8;
    case ColumnBlock::Int32:
    case ColumnBlock::Float:
    case ColumnBlock::Indexed:
        return 4 * rows;
    case ColumnBlock::Double:
        return 8 * rows;
    case ColumnBlock::Coded:
        return (rows + 3) / 4;
    default:
        return -1;
    }
}

// Takes the full 64-bit number from the file, so that a huge code is refused before it is narrowed
// to int and could pass for a valid one.
bool isStoredType(qint64 type)
{
    return type == ColumnBlock::Bits || type == ColumnBlock::Int32 || type == ColumnBlock::Double ||
           type == ColumnBlock::Float || type == ColumnBlock::Indexed || type == ColumnBlock::Coded;
}

bool fitsOneBlock(qint64 bytes)
{
    return bytes >= 0 && bytes <= kMaxBlockBytes;
}

QString idRangeText(const QString& table, const QString& path, qint64 rows, qint64 low, qint64 high)
{
    // The row count appears twice in the text, and a single arg fills both places.
    return QStringLiteral("Table %1 of %2 holds %3 rows with ids %4 to %5; they must be 1 to %3.")
        .arg(table, path)
        .arg(rows)
        .arg(low)
        .arg(high);
}

bool denseIdCount(SQLiteDatabase& database, const QString& path, const char* table, int* count, QString* error)
{
    // MIN and MAX walk one edge of the id tree; the count visits the table's
    // pages but none of their overflow chains. No id value is trusted before
    // the three agree.
    const QString name = QString::fromLatin1(table);
    qint64 rows = 0;
    qint64 low = 0;
    qint64 high = 0;
    bool empty = false;
    bool unused = false;
    // MIN and MAX are asked in separate statements because SQLite takes its shortcut to the edge
    // of the tree only for a single one of them.
    if (!queryInt64(database, path, QStringLiteral("SELECT MIN(id) FROM %1;").arg(name), &low, &empty, error) ||
        !queryInt64(database, path, QStringLiteral("SELECT MAX(id) FROM %1;").arg(name), &high, &unused, error))
        return false;
    // An empty table is valid and has a count of 0; it needs no further query.
    if (empty) {
        *count = 0;
        return true;
    }
    if (!queryInt64(database, path, QStringLiteral("SELECT COUNT(*) FROM %1;").arg(name), &rows, &unused, error))
        return false;
    // For distinct ids, a lowest id of 1 and a highest equal to the count leave no room for gaps.
    // Ids 1, 2 and 4 give count 3 but highest 4 and are refused.
    if (low != 1 || high != rows || rows > INT_MAX)
        return fail(error, idRangeText(name, path, rows, low, high));
    *count = int(rows);
    return true;
}

// The checks build on each other: the type must be known before the needed size can be computed,
// and that size must be acceptable before it is compared with the stored one.
bool cellHoldsRows(const QString& path, const QByteArray& name, qint64 type, qint64 format,
                   const QByteArray& storage, qint64 bytes, int rowCount, QString* error)
{
    const QString column = columnLabel(name);
    if (!isStoredType(type))
        return fail(error, QStringLiteral("Column %1 of %2 has type code %3, which no data set column has.")
                               .arg(column, path)
                               .arg(type));
    // The format later shares a byte with the type and has three bits there, hence the limit of 7.
    if (format < 0 || format > 7)
        return fail(error, QStringLiteral("Column %1 of %2 has format code %3, which no data set column has.")
                               .arg(column, path)
                               .arg(format));
    const qint64 need = packedBytes(int(type), rowCount);
    if (!fitsOneBlock(need))
        return fail(error, QStringLiteral("Column %1 of %2 needs %3 bytes for %4 rows, more than a column can hold.")
                               .arg(column, path)
                               .arg(need)
                               .arg(rowCount));
    // Only blob and text cells count as data; NULL or a number does not. With no rows nothing is
    // needed, so such a cell then passes.
    const bool stored = storage == "blob" || storage == "text";
    if (!stored && need > 0)
        return fail(error, QStringLiteral("Column %1 of %2 holds no data where %3 rows need %4 bytes.")
                               .arg(column, path)
                               .arg(rowCount)
                               .arg(need));
    // Too short is an error, too long is not: 10 Int32 rows need 40 bytes, so 36 fail and 44 pass.
    if (stored && bytes < need)
        return fail(error, QStringLiteral("Column %1 of %2 holds %3 bytes of data where %4 rows need %5.")
                               .arg(column, path)
                               .arg(bytes)
                               .arg(rowCount)
                               .arg(need));
    return true;
}

bool checkColumns(SQLiteDatabase& database, const QString& path, int rowCount, int* columnCount, QString* error,
                  QVector<QByteArray>* names, QByteArray* typeBytes)
{
    qint64 low = 0;
    qint64 high = 0;
    bool empty = false;
    bool unused = false;
    if (!queryInt64(database, path, QStringLiteral("SELECT MIN(id) FROM col_data;"), &low, &empty, error) ||
        !queryInt64(database, path, QStringLiteral("SELECT MAX(id) FROM col_data;"), &high, &unused, error))
        return false;
    *columnCount = 0;
    // A lowest id below 1 is not caught here but in the loop, where it cannot equal the expected
    // id.
    if (empty || low > 1)
        return true; // ids that do not start at 1: a table without columns
    // One pass over the rows checks the ids and every cell: length() and
    // typeof() of a blob read its size from the record header, not its
    // pages, so the pass costs about what a count of the rows does.
    SQLiteStatement statement;
    // length() counts characters for text, so text is cast to a blob to get bytes. When names are
    // not wanted, NULL takes their place and the column numbers stay the same.
    if (!database.prepare(statement,
                          QStringLiteral("SELECT id, type, format, typeof(data), CASE typeof(data) WHEN 'text' "
                                         "THEN length(CAST(data AS BLOB)) ELSE length(data) END, %1 FROM col_data;")
                              .arg(names ? QStringLiteral("name") : QStringLiteral("NULL"))))
        return unreadable(database, path, error);
    qint64 expected = 1;
    while (statement.step()) {
        const qint64 id = statement.columnInt64(0);
        // Ids have to arrive as 1, 2, 3 and so on; after 1 and 2, an id of 4 differs from the
        // expected 3. The upper bound keeps the final count within int.
        if (id != expected || id > INT_MAX) {
            statement.finalize();
            // The number of rows is needed only for the message, so it is counted only on this
            // path.
            qint64 rows = 0;
            if (!queryInt64(database, path, QStringLiteral("SELECT COUNT(*) FROM col_data;"), &rows, &unused, error))
                return false;
            return fail(error, idRangeText(QStringLiteral("col_data"), path, rows, low, high));
        }
        ++expected;
        const qint64 type = statement.columnInt64(1);
        const qint64 format = statement.columnInt64(2);
        const QByteArray storage = statement.columnText(3);
        const qint64 bytes = statement.columnInt64(4);
        // This first call gives only the verdict. On failure the same arguments are checked again
        // with the name, which fails at the same test and writes the message.
        if (!cellHoldsRows(path, QByteArray(), type, format, storage, bytes, rowCount, nullptr)) {
            // The name is read only for the text: intact files need none.
            statement.finalize();
            SQLiteStatement named;
            QByteArray name;
            // If the name cannot be read either, it stays empty and the size or type error is
            // still reported.
            if (database.prepare(named, QStringLiteral("SELECT name FROM col_data WHERE id = %1;").arg(id)) &&
                named.step())
                name = named.columnText(0);
            return cellHoldsRows(path, name, type, format, storage, bytes, rowCount, error);
        }
        // A caller that passes names must pass typeBytes too, since only names is tested. Both
        // grow by one entry per column, so entry 0 belongs to id 1. Type 3 with format 2 is packed
        // as 3 + 64 = 67.
        if (names) {
            names->append(statement.columnText(5));
            typeBytes->append(char((quint32(type) & 0x1F) | (quint32(format) << 5)));
        }
    }
    // step returns false both at the end and on an error, so the end of the loop alone does not
    // prove that all rows were seen.
    if (statement.hasError())
        return unreadable(database, path, error);
    *columnCount = int(expected - 1);
    return true;
}

// Allows for categories that no row uses, up to 4096 more than there are rows: 100 rows accept
// 4196 categories and refuse 4197. The second bound keeps the array of QByteArray objects itself
// within one block.
bool categoriesFit(qint64 count, int rowCount, const QString& path, const QByteArray& name, QString* error)
{
    const qint64 spare = 4096;
    if (count <= std::min(qint64(rowCount) + spare, kMaxBlockBytes / qint64(sizeof(QByteArray))))
        return true;
    return fail(error, QStringLiteral("Column %1 of %2 holds %3 categories, more than a column of %4 rows can hold.")
                           .arg(columnLabel(name), path)
                           .arg(count)
                           .arg(rowCount));
}

// Reads block.values without looking at its length, so the block must already be known to hold
// rowCount rows. Only the first code outside the list is reported.
bool codesWithinCategories(const ColumnBlock& block, int rowCount, const QString& path, const QByteArray& name,
                           QString* error)
{
    const int categories = block.texts.size();
    bool outside = false;
    int firstOutside = 0;
    if (block.type() == ColumnBlock::Indexed) {
        const char* data = block.values.constData();
        for (int r = 0; r < rowCount; ++r) {
            qint32 index;
            // The bytes are copied out because a char buffer is not promised to be aligned for a
            // qint32.
            std::memcpy(&index, data + 4 * qint64(r), 4);
            // INT_MIN is the int32 missing value: a row without a category.
            if (index != INT_MIN && (index < 0 || index >= categories)) {
                firstOutside = index;
                outside = true;
                break;
            }
        }
    } else if (block.type() == ColumnBlock::Coded && block.format() != ColumnBlock::BooleanFormat &&
               categories < 4) {
        // Two bits can hold only 0 to 3, so with four or more categories no code can fall outside
        // and the scan is skipped. Boolean columns are exempt from the check.
        const unsigned char* data = reinterpret_cast<const unsigned char*>(block.values.constData());
        for (int r = 0; r < rowCount; ++r) {
            // Four rows share a byte, the lowest bits first: row 6 is in byte 1 at shift 4, so a
            // byte of 0x20 gives code 2.
            const int code = (data[r / 4] >> (2 * (r % 4))) & 3;
            if (code >= categories) {
                firstOutside = code;
                outside = true;
                break;
            }
        }
    }
    if (!outside)
        return true;
    return fail(error, QStringLiteral("Column %1 of %2 uses category %3, but its category list holds %4.")
                           .arg(columnLabel(name), path)
                           .arg(firstOutside)
                           .arg(categories));
}

} // namespace DsfFileCheck
