/*
 * Reads a marker map from the SQLite table MM and serves its fields as whole columns or single
 * values. MarkerMapFile::open must run first: it checks the ids, gathers names, types and widths
 * from meta_data and prepares a one-row statement for each field. Column reads then go through
 * cacheSlots, while single values come from a cached column if there is one and otherwise from the
 * field's statement. A mutex covers cache, widths and statements during these reads, because
 * LoadFieldsThread loads columns in the background. Chromosome and position can also come from a
 * binary cache file, and the registry shares one open file per path by reference count.
 */
#include "core/datasets/MarkerMapFile.h"

#include "annotations/ThreadHandOff.h"
#include "core/datasets/ColumnView.h"
#include "core/datasets/DsfFileCheck.h"
#include "core/datasets/MarkerMap.h"
#include "core/framework/VProgress.h"
#include "core/values/TextToValue.h"

#include <QDataStream>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHash>

#include <sqlite3.h>

#include <climits>
#include <cmath>
#include <cstring>

namespace {

const quint32 kCacheMagic = 0xBEE0;
// Raise this when the cache file's layout changes: readSideFile then ignores files of the old
// layout and writeCacheFile overwrites them.
const quint32 kCacheVersion = 1;
// The test is "greater than", so a column leaves category storage when its 101st distinct text
// turns up.
const int kMaxCategories = 100;
// A value of another type beyond this many sampled rows does not affect the detected type.
const int kTypeSampleRows = 10000;

// Nothing here is locked, so acquire and release must not run at the same time on different
// threads.
QHash<QString, MarkerMapFile*>& registry()
{
    static QHash<QString, MarkerMapFile*> files;
    return files;
}

// Double-quoted names must never turn into string literals on our
// connections: a missing column is then an error, not its own name.
void refuseQuotedLiterals(SQLiteDatabase& database)
{
    if (database.handle) {
        sqlite3_db_config(database.handle, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
        sqlite3_db_config(database.handle, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    }
}

bool openDatabase(SQLiteDatabase& database, int mode)
{
    if (!database.open(mode))
        return false;
    // The setting belongs to the connection and is lost on close, so it has to be made again at
    // each open, including the reopen inside MarkerMapFile::open.
    refuseQuotedLiterals(database);
    return true;
}

// found reports whether a row came back, not whether it held anything: a row with a NULL value
// still sets it. A query that cannot be prepared, for instance because its column does not exist,
// counts as not found.
QByteArray firstValue(SQLiteDatabase& database, const QString& sql, bool* found)
{
    SQLiteStatement statement;
    *found = false;
    if (!database.prepare(statement, sql) || !statement.step())
        return QByteArray();
    *found = true;
    return statement.columnText(0);
}

void setInt(QByteArray& values, int row, int value)
{
    // Copying the bytes avoids alignment and aliasing trouble with a char buffer. There is no
    // range check: the caller must have sized the buffer to at least 4 * (row + 1) bytes.
    memcpy(values.data() + 4 * row, &value, 4);
}

int getInt(const QByteArray& values, int row)
{
    int value;
    memcpy(&value, values.constData() + 4 * row, 4);
    return value;
}

// Cuts the name at its first zero byte; without one, all raw.size() bytes are kept.
QByteArray decodedName(const QByteArray& raw)
{
    return QByteArray(raw.constData(), int(qstrnlen(raw.constData(), uint(raw.size()))));
}

// A null block, a numeric block and an index out of range all give an empty text, which derivedEnd
// treats as a reference of length zero.
QByteArray referenceText(const ColumnBlock* block, int marker)
{
    if (!block)
        return QByteArray();
    if (block->type() == ColumnBlock::TextList)
        return marker < block->texts.size() ? block->texts[marker] : QByteArray();
    if (block->type() == ColumnBlock::Indexed) {
        const int index = block->categoryIndex(marker);
        return index >= 0 && index < block->texts.size() ? block->texts[index] : QByteArray();
    }
    return QByteArray();
}

} // namespace

// Field names come from the file's own metadata, so embedded quotes are doubled to keep the name
// one identifier: a"b becomes "a""b".
QByteArray sqlIdentifier(const QByteArray& name)
{
    QByteArray inner = name;
    inner.replace('"', "\"\"");
    return '"' + inner + '"';
}

MarkerMapFile::MarkerMapFile() = default;

// After a registry release the file has been closed already; this second close then finds no
// loader and no statements left to end.
MarkerMapFile::~MarkerMapFile()
{
    close();
}

bool MarkerMapFile::open(const QString& path, bool detectTypes, QString* error)
{
    database.fileName = path;
    if (!openDatabase(database, SQLiteDatabase::ReadOnly))
        return false;
    // The record count sizes every field block: ids that are not 1..n are a
    // damaged map, refused before anything is allocated for it.
    if (!DsfFileCheck::denseIdCount(database, path, "MM", &markers, error)) {
        database.close();
        return false;
    }
    // Fields 0 and 1 are fixed, auxiliary fields start at 2, and the marker name, if there is one,
    // comes last. The other methods rely on this order.
    names = {"Chromosome", "Position"};
    // In readSql, type 2 is stored as 32-bit integers, 3 as doubles and 5 as text.
    types = {5, 2};
    bool found = false;
    const QByteArray storedName = firstValue(
        database, "SELECT value FROM meta_data WHERE name = 'marker_map' AND table_name = 'MM';", &found);
    // A database without a marker_map entry for MM is not accepted as a marker map.
    if (!found) {
        database.close();
        return false;
    }
    mapName = QString::fromUtf8(storedName);
    {
        SQLiteStatement statement;
        if (database.prepare(statement,
                             "SELECT value FROM meta_data WHERE name = 'aux_field' AND table_name = 'MM';")) {
            while (statement.step()) {
                const QByteArray field = statement.columnText(0);
                names << field;
                // Without detection each auxiliary field counts as text, which saves one sampling
                // query per field.
                types << (detectTypes ? detectFieldType(database, field) : 5);
            }
        }
    }
    firstValue(database, "SELECT snp FROM MM WHERE id = 1;", &hasMarkerName);
    if (hasMarkerName) {
        // This must stay the last entry: fieldCount() hides it by subtracting one, and
        // markerNameColumn() reads the last index.
        names << "snp";
        types << 5;
    }

    // A width of -1 means not yet known; readSql fills it in when it first reads the text column.
    widths = QList<int>();
    for (int i = 0; i < names.size(); ++i)
        widths << -1;
    bool widthsComplete = false;
    {
        // The inner scope ends this statement before the database may be closed and reopened
        // below.
        SQLiteStatement statement;
        if (database.prepare(statement, "SELECT value, aux FROM meta_data WHERE name = 'field_max_char_width' AND "
                                        "table_name = 'MM';")) {
            while (statement.step()) {
                const QByteArray value = statement.columnText(0);
                const int width = toIntOrMissing(statement.columnText(1));
                if (width < 0)
                    continue; // not a number: the width stays unknown
                // A width of 0 is a known width (an empty field), not a gap.
                if (value == "chromosome") {
                    widths[0] = width;
                    widthsComplete = true;
                    continue;
                }
                // Starts at 2 because chromosome is handled above and position is an integer.
                // Widths stored for fields that are not text are ignored.
                for (int i = 2; i < names.size(); ++i) {
                    if (names[i] == value) {
                        if (types[i] == 5)
                            widths[i] = width;
                        break;
                    }
                }
            }
        }
    }
    if (!widthsComplete) {
        // Widths found later are stored, which needs a writable connection.
        database.close();
        // If the file cannot be opened for writing, reading still works and widths are worked out
        // again in each session.
        if (!openDatabase(database, SQLiteDatabase::ReadWrite) &&
            !openDatabase(database, SQLiteDatabase::ReadOnly))
            return false;
    }

    // Statements belong to one connection, so they are prepared here, after the possible reopen,
    // and not earlier.
    fieldStatements.clear();
    for (int i = 0; i < names.size(); ++i) {
        const QByteArray column = i == 0 ? QByteArray("chromosome") : i == 1 ? QByteArray("position")
                                                                             : sqlIdentifier(names[i]);
        auto statement = std::make_unique<SQLiteStatement>();
        database.prepare(*statement, QString::fromUtf8("SELECT " + column + " FROM MM WHERE id = ?;"));
        fieldStatements.push_back(std::move(statement));
    }
    // The extra slot, at index names.size(), holds the computed end positions, which have no
    // column of their own.
    cacheSlots.resize(names.size() + 1);
    backgroundLoader = nullptr;

    // An exact "Stop" wins over a name ending in "End Position"; case is ignored in both. If the
    // chosen field is text it cannot serve as a number, and ends are then taken from the position
    // and reference fields, without trying another name.
    endFieldIndex = fieldIndex("Stop");
    if (endFieldIndex < 0)
        endFieldIndex = fieldIndexEndingWith("End Position");
    if (endFieldIndex >= 0 && types[endFieldIndex] == 5)
        endFieldIndex = -1;
    referenceFieldIndex = -1;
    for (int i = 0; i < fieldCount(); ++i) {
        if (names[i].toLower() == "reference") {
            referenceFieldIndex = i;
            break;
        }
    }
    return true;
}

void MarkerMapFile::close()
{
    // The loader reads through the statements, cache and database torn down below, so it has to be
    // finished before any of them goes.
    if (backgroundLoader) {
        if (backgroundLoader->isRunning()) {
            // The thread looks at its flag between fields, so a column already being read is still
            // completed, and the cache file may still be written.
            backgroundLoader->stop();
            VProgress* progress = newProgress(QStringLiteral("Finishing reading Marker Map fields..."), false);
            progress->show();
            QEventLoop loop;
            // Waiting in slices of 10 ms and handling events in between keeps the window
            // responsive during a long column read.
            while (!backgroundLoader->wait(10))
                loop.processEvents(QEventLoop::AllEvents, 1000);
            delete progress;
        }
        handOffAcquire(backgroundLoader);  // released by MarkerMap::loadFields once it has run
        delete backgroundLoader;
        backgroundLoader = nullptr;
    }
    // SQLite does not fully close a connection that still has unfinalized statements, so this
    // comes before database.close().
    for (auto& statement : fieldStatements)
        statement->finalize();
    fieldStatements.clear();
    if (database.isOpen())
        database.close();
    cacheSlots.clear();
}

// With five stored names of which the last is the marker name, this returns 4.
int MarkerMapFile::fieldCount() const
{
    return names.size() - (hasMarkerName ? 1 : 0);
}

// The hidden marker-name index still gets its type here, since the bound is the full list; other
// indexes outside it give 0.
int MarkerMapFile::fieldType(int field) const
{
    return field >= 0 && field < types.size() ? types[field] : 0;
}

QByteArray MarkerMapFile::fieldName(int field) const
{
    return field >= 0 && field < names.size() ? names[field] : QByteArray();
}

QStringList MarkerMapFile::fieldNames() const
{
    QStringList out;
    for (int i = 0; i < fieldCount(); ++i)
        out << QString::fromLatin1(decodedName(names[i]));
    return out;
}

// Ignores case. When two fields share a name the first one is returned, and -1 when there is none.
int MarkerMapFile::fieldIndex(const QByteArray& name) const
{
    const QByteArray wanted = name.toLower();
    for (int i = 0; i < fieldCount(); ++i)
        if (names[i].toLower() == wanted)
            return i;
    return -1;
}

int MarkerMapFile::fieldIndexEndingWith(const QByteArray& name) const
{
    const QByteArray wanted = name.toLower();
    for (int i = 0; i < fieldCount(); ++i)
        if (names[i].toLower().endsWith(wanted))
            return i;
    return -1;
}

int MarkerMapFile::fieldMaxCharWidth(int field)
{
    // This also turns away indexes out of range, for which fieldType gives 0, so widths[field]
    // below stays within bounds.
    if (fieldType(field) != 5)
        return -1;
    {
        std::lock_guard lock(mutex);
        if (widths[field] >= 0)
            return widths[field];
    }
    // Reading the column is what determines the width; the block itself is let go at once. The
    // first lock has ended by now because readColumn takes the mutex itself.
    ColumnBlock* block = readColumn(field);
    if (block)
        block->release();
    std::lock_guard lock(mutex);
    return widths[field];
}

// A returned block carries a hold that the caller must release. Null means a field out of range or
// a column too large for one block.
ColumnBlock* MarkerMapFile::readColumn(int field)
{
    if (field < 0 || field >= names.size())
        return nullptr;
    std::lock_guard lock(mutex);
    return readColumnLocked(field);
}

// The caller must hold the mutex. Since it stays held during the read, a second thread asking for
// the same column waits and then finds it in the cache.
ColumnBlock* MarkerMapFile::readColumnLocked(int field)
{
    if (ColumnBlock* hit = cacheSlots.lookup(field))
        return hit;
    // The cache file holds just chromosome and position; if it is absent or unusable, the database
    // is read instead.
    ColumnBlock* block = field <= 1 ? readSideFile(field) : nullptr;
    if (!block)
        block = readSql(field);
    if (block)
        cacheSlots.insert(field, block);
    return block;
}

// Reads the layout made by writeCacheFile: magic, version, index offset, category count, one
// position per marker, then at the offset one category index per marker followed by the category
// names.
ColumnBlock* MarkerMapFile::readSideFile(int field)
{
    QFile file(cacheFilePath());
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return nullptr;
    QDataStream in(&file);
    quint32 magic = 0, version = 0;
    in >> magic >> version;
    if (in.status() != QDataStream::Ok || magic != kCacheMagic || version != kCacheVersion)
        return nullptr;
    qint64 offset = 0;
    qint32 k = 0;
    in >> offset >> k;
    if (in.status() != QDataStream::Ok || k < 0)
        return nullptr;
    if (!DsfFileCheck::fitsOneBlock(4 * qint64(markers)))
        return nullptr;
    auto block = std::make_unique<ColumnBlock>();
    block->values = QByteArray(4 * markers, '\0');
    if (field == 1) {
        // The positions follow the header directly, so no seek is needed here.
        block->setType(ColumnBlock::Int32, 0);
        for (int m = 0; m < markers; ++m) {
            qint32 position;
            in >> position;
            setInt(block->values, m, position);
        }
        // A stream keeps its first error, so one test after the loop covers all the reads. A file
        // that is too short gives null and the database is used.
        return in.status() == QDataStream::Ok ? block.release() : nullptr;
    }
    block->setType(ColumnBlock::Indexed, 0);
    if (!file.seek(offset))
        return nullptr;
    for (int m = 0; m < markers; ++m) {
        qint32 index;
        in >> index;
        if (in.status() != QDataStream::Ok)
            return nullptr;
        // An index must name one of the k categories. The damaged file is removed because
        // writeCacheFile keeps any file whose magic and version match, and would otherwise never
        // replace it.
        if (index < 0 || index >= k) {
            file.close();
            QFile::remove(cacheFilePath());
            return nullptr;
        }
        setInt(block->values, m, index);
    }
    int longest = 0;
    for (int i = 0; i < k; ++i) {
        QByteArray name;
        in >> name;
        if (in.status() != QDataStream::Ok)
            return nullptr;
        longest = qMax(longest, name.size());
        block->texts << name;
    }
    if (widths[0] < 0)
        storeWidth(0, longest);
    return block.release();
}

ColumnBlock* MarkerMapFile::readSql(int field)
{
    const QByteArray column = field == 0 ? QByteArray("chromosome") : field == 1 ? QByteArray("position")
                                                                                 : sqlIdentifier(names[field]);
    SQLiteStatement statement;
    // Ids were checked to run from 1 to n, so ordering by id makes row r the record of marker r.
    const bool prepared = database.prepare(statement, QString::fromUtf8("SELECT " + column + " FROM MM ORDER BY id;"));
    const int type = types[field];
    // Sizes in 64 bits: eight bytes a record overflow an int long before the
    // record count does.
    if (!DsfFileCheck::fitsOneBlock((type == 3 ? 8 : 4) * qint64(markers)))
        return nullptr;
    auto block = std::make_unique<ColumnBlock>();
    if (type == 2 || type == 3) {
        block->setType(type == 2 ? ColumnBlock::Int32 : ColumnBlock::Double, 0);
        block->values = QByteArray((type == 2 ? 4 : 8) * markers, '\0');
        for (int r = 0; prepared && r < markers && statement.step(); ++r) {
            if (type == 2) {
                // INT_MIN stands for a missing integer, which derivedEnd checks for; a NULL double
                // becomes -INFINITY below.
                setInt(block->values, r, statement.isNull(0) ? INT_MIN : statement.columnInt(0));
            } else {
                const double value = statement.isNull(0) ? -INFINITY : statement.columnDouble(0);
                memcpy(block->values.data() + 8 * r, &value, 8);
            }
        }
        return block.release();
    }

    // Few distinct texts are kept as categories; past the limit one text per
    // record. The chromosome field always keeps its categories.
    block->values = QByteArray(4 * markers, '\0');
    QHash<QByteArray, int> indexOf;
    QVector<QByteArray> categories;
    QVector<QByteArray> perRecord;
    bool textMode = false;
    int longest = 0;
    int r = 0;
    for (; prepared && r < markers && statement.step(); ++r) {
        // NULL and empty text become the same value and so share one category.
        const QByteArray text = statement.isNull(0) ? QByteArray("") : statement.columnText(0);
        longest = qMax(longest, text.size());
        if (textMode) {
            perRecord << text;
            continue;
        }
        // The texts A, B, A give the categories {A, B} and the indexes 0, 1, 0.
        auto it = indexOf.find(text);
        if (it == indexOf.end()) {
            it = indexOf.insert(text, categories.size());
            categories << text;
        }
        setInt(block->values, r, it.value());
        if (categories.size() > kMaxCategories && field != 0) {
            textMode = true;
            perRecord.reserve(markers);
            // Rewrites the rows read so far as plain texts, including row r, whose index was
            // stored just above. Later rows are appended directly, so perRecord[r] stays the text
            // of record r.
            for (int i = 0; i <= r; ++i)
                perRecord << categories[getInt(block->values, i)];
            categories.clear();
            indexOf.clear();
        }
    }
    if (textMode) {
        // If the rows end early, the list is padded so that it still has one entry for each
        // marker.
        while (perRecord.size() < markers)
            perRecord << QByteArray("");
        block->setType(ColumnBlock::TextList, 0);
        block->values.clear();
        block->texts = perRecord;
    } else {
        block->setType(ColumnBlock::Indexed, 0);
        block->texts = categories;
        if (r < markers && block->texts.isEmpty())
            block->texts << QByteArray(""); // zero-filled rows need index 0
    }
    // Storing adds a row to meta_data each time, so it is done just when the width was unknown.
    if (widths[field] < 0)
        storeWidth(field, longest);
    return block.release();
}

// The caller must hold the mutex, as this changes widths and uses the shared connection.
void MarkerMapFile::storeWidth(int field, int width)
{
    SQLiteStatement statement;
    if (database.prepare(statement,
                         "INSERT INTO meta_data (value, table_name, name, aux) VALUES ( ?, ?, ?, ?);")) {
        // The chromosome width goes under the lower-case key that open() looks for, not under the
        // display name in names[0].
        statement.bindText(0, field == 0 ? QByteArray("chromosome") : names[field]);
        statement.bindText(1, QByteArray("MM"));
        statement.bindText(2, QByteArray("field_max_char_width"));
        statement.bindBlob(3, QByteArray::number(width));
        statement.step(); // a read-only file keeps the width in memory only
    }
    // Set even if the insert failed, so the width is not worked out and inserted again while the
    // file is open.
    widths[field] = width;
}

// Picks the source in a fixed order: the file's own end field, then the plain position if there is
// no reference field, and otherwise ends computed from position and reference. endPositionValue
// must follow the same order so that both agree.
ColumnBlock* MarkerMapFile::endPositionColumn()
{
    if (endFieldIndex >= 0)
        return readColumn(endFieldIndex);
    if (referenceFieldIndex < 0)
        return readColumn(1);
    const int slot = names.size();
    {
        std::lock_guard lock(mutex);
        if (ColumnBlock* hit = cacheSlots.lookup(slot))
            return hit;
    }
    if (!DsfFileCheck::fitsOneBlock(4 * qint64(markers)))
        return nullptr;
    // The mutex is free at this point because readColumn locks it itself. The computed column is
    // stored under a new lock further down.
    ColumnBlockHold positions(readColumn(1));
    ColumnBlockHold references(readColumn(referenceFieldIndex));
    auto block = std::make_unique<ColumnBlock>();
    block->setType(ColumnBlock::Int32, 0);
    block->values = QByteArray(4 * markers, '\0');
    for (int m = 0; m < markers; ++m) {
        const int position = positions.get() ? positions->intValue(m) : INT_MIN;
        setInt(block->values, m, derivedEnd(position, referenceText(references.get(), m)));
    }
    std::lock_guard lock(mutex);
    ColumnBlock* out = block.release();
    cacheSlots.insert(slot, out);
    return out;
}

ColumnBlock* MarkerMapFile::markerNameColumn()
{
    return hasMarkerName ? readColumn(names.size() - 1) : nullptr;
}

// The end is the last position the reference covers: position 100 with ACG gives 100 - 1 + 3 =
// 102. An empty reference, or one starting with '-', covers nothing and gives 99.
int MarkerMapFile::derivedEnd(int position, const QByteArray& reference)
{
    // A missing position stays missing; subtracting one from INT_MIN would overflow.
    if (position == INT_MIN)
        return INT_MIN;
    int end = position - 1;
    if (!reference.isEmpty() && reference[0] != '-')
        end += reference.size();
    return end;
}

// The statement is shared, so the caller must hold the mutex and must already have checked both
// indexes.
QByteArray MarkerMapFile::statementValueText(int field, int marker)
{
    SQLiteStatement& statement = *fieldStatements[size_t(field)];
    // SQLite refuses new bindings on a statement that has been stepped and not reset.
    statement.reset();
    // Markers count from 0 and ids from 1, so marker 0 is the row with id 1.
    statement.bindInt(0, marker + 1);
    if (!statement.step() || statement.isNull(0))
        return QByteArray("");
    return statement.columnText(0);
}

QByteArray MarkerMapFile::valueText(int field, int marker)
{
    if (field < 0 || field >= names.size() || marker < 0 || marker >= markers)
        return QByteArray();
    std::lock_guard lock(mutex);
    // The lookup never loads a column, so asking for a single value does not trigger a read of the
    // whole table.
    if (ColumnBlock* block = cacheSlots.lookup(field)) {
        // The view takes over the lookup's hold.
        ColumnView<QByteArray> view(block, markers, nullptr, nullptr,
                                    block->format() == 1 ? QByteArray("?_?") : QByteArray("?"));
        return view.value(marker);
    }
    return statementValueText(field, marker);
}

int MarkerMapFile::intValue(int field, int marker)
{
    // Indexes out of range give the same INT_MIN as a missing value, so callers cannot tell the
    // two apart.
    if (field < 0 || field >= names.size() || marker < 0 || marker >= markers)
        return INT_MIN;
    std::lock_guard lock(mutex);
    if (ColumnBlock* block = cacheSlots.lookup(field)) {
        // The view takes over the lookup's hold.
        ColumnView<int> view(block, markers, nullptr, nullptr);
        return view.value(marker);
    }
    SQLiteStatement& statement = *fieldStatements[size_t(field)];
    statement.reset();
    statement.bindInt(0, marker + 1);
    // NULL reads as the missing value, as it does from a cached column.
    if (!statement.step() || statement.isNull(0))
        return INT_MIN;
    return statement.columnInt(0);
}

int MarkerMapFile::endPositionValue(int marker)
{
    if (marker < 0 || marker >= markers)
        return INT_MIN;
    if (endFieldIndex >= 0)
        return intValue(endFieldIndex, marker);
    if (referenceFieldIndex < 0)
        return intValue(1, marker);
    // Fetched before the lock below is taken, because intValue locks the mutex itself.
    const int position = intValue(1, marker);
    QByteArray reference;
    {
        std::lock_guard lock(mutex);
        if (ColumnBlock* block = cacheSlots.lookup(referenceFieldIndex)) {
            // The text is taken before the block's hold is given up.
            reference = referenceText(block, marker);
            block->release();
        } else {
            reference = statementValueText(referenceFieldIndex, marker);
        }
    }
    return derivedEnd(position, reference);
}

// Writes the file from cached columns alone: unless chromosome and position are both in the cache,
// nothing happens. The lock keeps the cache steady while the file is written.
void MarkerMapFile::writeCacheFile()
{
    std::lock_guard lock(mutex);
    ColumnBlockHold chromosomes(cacheSlots.lookup(0));
    ColumnBlockHold positions(cacheSlots.lookup(1));
    if (!chromosomes.get() || !positions.get())
        return;
    QFile file(cacheFilePath());
    if (file.open(QIODevice::ReadOnly)) {
        QDataStream in(&file);
        quint32 magic = 0, version = 0;
        in >> magic >> version;
        // A file with the right magic and version is kept as it is; its contents are not compared.
        if (in.status() == QDataStream::Ok && magic == kCacheMagic && version == kCacheVersion)
            return;
        file.close();
    }
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    QDataStream out(&file);
    // The offset is first written as 0, as its value is not known until the positions are out. The
    // header takes 4 + 4 + 8 + 4 = 20 bytes, so with 3 markers the indexes start at byte 32.
    out << kCacheMagic << kCacheVersion << qint64(0) << qint32(chromosomes->texts.size());
    for (int m = 0; m < markers; ++m)
        out << qint32(positions->intValue(m));
    const qint64 indexOffset = file.pos();
    // The offset field sits right after the two 4-byte words for magic and version.
    file.seek(8);
    out << indexOffset;
    file.seek(indexOffset);
    // The chromosome column is always stored as categories, whether read from SQL or from this
    // file, so each marker has an index to write.
    for (int m = 0; m < markers; ++m)
        out << qint32(chromosomes->categoryIndex(m));
    for (const QByteArray& name : chromosomes->texts)
        out << name;
}

// Lists fields and detected types without registering or keeping the file open. Unlike open(), it
// checks no ids and leaves out the marker name. names and types must not be null and are replaced;
// name may be null.
bool MarkerMapFile::readHeader(const QString& path, QList<QByteArray>* names, QList<int>* types, QString* name)
{
    SQLiteDatabase database;
    database.fileName = path;
    if (!openDatabase(database, SQLiteDatabase::ReadOnly))
        return false;
    names->clear();
    types->clear();
    *names << "Chromosome" << "Position";
    *types << 5 << 2;
    bool found = false;
    const QByteArray stored = firstValue(
        database, "SELECT value FROM meta_data WHERE name = 'marker_map' AND table_name = 'MM';", &found);
    if (!found) {
        database.close();
        return false;
    }
    if (name)
        *name = QString::fromUtf8(stored);
    QList<QByteArray> aux;
    {
        SQLiteStatement statement;
        if (database.prepare(statement, "SELECT value FROM meta_data WHERE name = 'aux_field' AND table_name = 'MM';"))
            while (statement.step())
                aux << statement.columnText(0);
    }
    for (const QByteArray& field : aux) {
        *names << field;
        *types << detectFieldType(database, field);
    }
    database.close();
    return true;
}

// Groups the sampled values by SQLite storage class, leaving out NULL. Nine integers and one real
// make two classes, so the field counts as text, as does one with nothing but NULL or one whose
// column does not exist.
int MarkerMapFile::detectFieldType(SQLiteDatabase& connection, const QByteArray& fieldName)
{
    SQLiteStatement statement;
    const QByteArray column = sqlIdentifier(fieldName);
    const QByteArray sql = "SELECT typeof(" + column + "), COUNT(*) FROM (SELECT " + column + " FROM MM LIMIT " +
                           QByteArray::number(kTypeSampleRows) + ") WHERE typeof(" + column +
                           ") != 'null' GROUP BY typeof(" + column + ");";
    if (!connection.prepare(statement, QString::fromUtf8(sql)))
        return 5;
    QList<QByteArray> classes;
    while (statement.step())
        classes << statement.columnText(0);
    if (classes.size() != 1)
        return 5;
    if (classes[0] == "integer")
        return 2;
    if (classes[0] == "real")
        return 3;
    return 5;
}

// Each successful call must be matched by one release(). The path is compared as written, so two
// spellings of one location open two files. A file that fails to open is not registered, and the
// result is null.
MarkerMapFile* MarkerMapFileRegistry::acquire(const QString& path)
{
    auto& files = registry();
    auto it = files.find(path);
    if (it != files.end()) {
        ++it.value()->referenceCount;
        return it.value();
    }
    auto file = std::make_unique<MarkerMapFile>();
    if (!file->open(path, true))
        return nullptr;
    file->referenceCount = 1;
    MarkerMapFile* out = file.release();
    files.insert(path, out);
    return out;
}

// Null is accepted. The last release closes the file, which may wait for a background load, then
// removes its entry and deletes it; the pointer must not be used afterwards.
void MarkerMapFileRegistry::release(MarkerMapFile* file)
{
    if (!file || --file->referenceCount > 0)
        return;
    file->close();
    auto& files = registry();
    for (auto it = files.begin(); it != files.end(); ++it) {
        if (it.value() == file) {
            files.erase(it);
            break;
        }
    }
    delete file;
}

int MarkerMapFileRegistry::openCount()
{
    return registry().size();
}

// The field list is copied, but the map is kept as a bare pointer and must outlive the thread.
LoadFieldsThread::LoadFieldsThread(MarkerMap* loadedMap, QVector<int> loadedFields, QObject* parent)
    : QThread(parent), map(loadedMap), fields(loadedFields)
{
}

void LoadFieldsThread::run()
{
    for (int field : fields) {
        // Relaxed order is enough because the flag just asks for an early end and guards no other
        // data.
        if (!running.loadRelaxed())
            break;
        map->fieldTextView(field, nullptr);
    }
    // Reached after an early stop as well; writeCacheFile itself decides whether enough columns
    // were loaded to write anything.
    if (MarkerMapFile* file = map->markerMapFile())
        file->writeCacheFile();
}
