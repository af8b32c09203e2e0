#include "core/datasets/DsfFileReader.h"

#include "core/datasets/DsfFileCheck.h"
#include "core/datasets/FileIdentity.h"

#include "core/framework/VProgress.h"
#include "core/values/TextToValue.h"

#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

namespace {

bool writeHeaderCache = false;

const quint32 kHeaderCacheMagic = 0xBEE2;
const quint32 kHeaderCacheVersion = 2;

ColumnBlock* newTextBlock(int count)
{
    ColumnBlock* block = new ColumnBlock;
    block->setType(ColumnBlock::TextList, 0);
    block->texts.resize(count);
    return block;
}

class ProgressSteps
{
public:
    ProgressSteps(bool enabled, const char* message, int total)
        : progress(enabled ? newProgress(QString::fromLatin1(message), total, true) : nullptr)
    {
    }
    ~ProgressSteps() { delete progress; }
    // After every 1000th step: report and poll; true when canceled.
    bool step(int done)
    {
        if (!progress || done % 1000 != 0)
            return false;
        progress->setProgress(done);
        return progress->wasCanceled();
    }
    void finish(int done)
    {
        if (progress)
            progress->setProgress(done);
    }
    VProgress* get() const { return progress; }

private:
    VProgress* progress;
};

// SQLite's journal, WAL and shared-memory files of the file, under the name
// given and under the name with its links resolved, the one SQLite derives
// them from.
QStringList sqliteSideFiles(const QString& path)
{
    QStringList sides;
    for (const QString& name : {path, QFileInfo(path).canonicalFilePath()}) {
        if (name.isEmpty())
            continue;
        for (const char* suffix : {"-journal", "-wal", "-shm"}) {
            const QString side = name + QLatin1String(suffix);
            if (!sides.contains(side))
                sides.append(side);
        }
    }
    return sides;
}

// SQLite's check for a hot journal opens a FIFO there and waits for a writer
// for ever; a folder or device there is no journal either.
QString oddSideFileText(const QString& path)
{
    for (const QString& side : sqliteSideFiles(path))
        if (FileIdentity::existsAsNonRegularFile(side))
            return QStringLiteral("%1 cannot be read: its side file %2 is not a regular file.").arg(path, side);
    return QString();
}

// In place of a failed open's text when SQLite's side files are the likely
// reason: a journal or WAL file beside the file, or a file in WAL mode,
// which a read-only reader cannot use without them.
QString sideFileText(const QString& path)
{
    // An empty journal is no hot one: the open's own text stands then.
    for (const QString& side : sqliteSideFiles(path))
        if (QFileInfo(side).size() > 0)
            return QStringLiteral("%1 cannot be read with its side file %2.").arg(path, side);
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray head = file.read(20);
        // Bytes 18 and 19 of the header are the write and read versions; 2 is WAL.
        if (head.size() == 20 && head.startsWith(QByteArray("SQLite format 3\0", 16)) &&
            (head.at(18) == 2 || head.at(19) == 2))
            return QStringLiteral("%1 is in WAL mode and cannot be read without its side file %2.")
                .arg(path, path + QStringLiteral("-wal"));
    }
    return QString();
}

} // namespace

void DsfFileReader::setHeaderCacheWriting(bool on)
{
    writeHeaderCache = on;
}

bool DsfFileReader::headerCacheWriting()
{
    return writeHeaderCache;
}

QString DsfFileReader::headerCachePath(const QString& path)
{
    return path + QStringLiteral(".cache");
}

QStringList DsfFileReader::sideFilePaths(const QString& path)
{
    return {headerCachePath(path), path + QStringLiteral("-journal"), path + QStringLiteral("-wal"),
            path + QStringLiteral("-shm")};
}

bool DsfFileReader::isHeaderCacheFile(const QString& cachePath)
{
    if (!QFileInfo(cachePath).isFile())
        return false;
    QFile file(cachePath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QDataStream in(&file);
    quint32 magic = 0;
    in >> magic;
    return in.status() == QDataStream::Ok && magic == kHeaderCacheMagic;
}

DsfFileReader::DsfFileReader()
    : readOnly(true), connections(0), columnCount(0), rowCount(0), rowLabelMaxWidth(-1), holdsHeader(false)
{
}

DsfFileReader::~DsfFileReader()
{
    if (database.isOpen()) {
        finalizeStatements();
        for (ColumnBlobReader* blobs : qAsConst(blobUsers))
            blobs->close();
        database.close();
    }
    columnSlots.clear();
    headerSlots.clear();
}

bool DsfFileReader::open(const QString& filePath, QString* error, bool keepConnected)
{
    if (!QFile::exists(filePath)) {
        if (error)
            *error = QStringLiteral("%1 does not exist.").arg(filePath);
        return false;
    }
    if (FileIdentity::existsAsNonRegularFile(filePath)) {
        // SQLite's open of a FIFO would wait for a writer for ever.
        if (error)
            *error = QStringLiteral("%1 is not a regular file.").arg(filePath);
        return false;
    }
    // SQLite takes the path with its links resolved and appends "-journal".
    const int longest = SQLiteDatabase::longestFilePath();
    if (QFile::encodeName(QFileInfo(filePath).canonicalFilePath()).size() + 8 >= longest) {
        if (error)
            *error = QStringLiteral("%1 cannot be read: its full path is longer than the %2 bytes a data set "
                                    "file's path may have.")
                         .arg(filePath)
                         .arg(longest - 9);
        return false;
    }
    const QString oddSide = oddSideFileText(filePath);
    if (!oddSide.isEmpty()) {
        if (error)
            *error = oddSide;
        return false;
    }
    if (openDatabase(filePath, error, keepConnected))
        return true;
    const QString side = sideFileText(filePath);
    if (error && !side.isEmpty())
        *error = side;
    return false;
}

bool DsfFileReader::openDatabase(const QString& filePath, QString* error, bool keepConnected)
{
    path = filePath;
    database.fileName = filePath;
    readOnly = true;
    if (!database.open(SQLiteDatabase::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Unable to open %1.").arg(path);
        database.close();
        return false;
    }
    {
        SQLiteStatement count;
        if (!database.prepare(count, QStringLiteral("SELECT COUNT(*) FROM meta_data WHERE table_name = 'DSF' and "
                                                    "name = 'row_label_max_char_width';")))
            return notADataSet(error); // no database, or none with a meta_data table
        if (!count.step()) {
            if (error)
                *error = QString::fromUtf8(database.errorMessage());
            return false;
        }
        const bool hasWidth = count.columnInt(0) != 0;
        count.finalize();
        if (!hasWidth) {
            // Writable, so that the width can be added once the labels are
            // read; an input that cannot be written stays read-only.
            database.close();
            if (database.open(SQLiteDatabase::ReadWrite) && !database.isReadOnly()) {
                readOnly = false;
            } else {
                database.close();
                if (!database.open(SQLiteDatabase::ReadOnly)) {
                    if (error)
                        *error = QStringLiteral("Unable to open %1.").arg(path);
                    return false;
                }
            }
        }
    }
    prepareStatements();
    connect();
    if (!validate(error)) {
        disconnect();
        return false;
    }
    columnSlots.resize(columnCount);
    headerSlots.resize(3);
    enterCheckedHeader();
    if (!keepConnected)
        disconnect();
    return true;
}

bool DsfFileReader::notADataSet(QString* error) const
{
    if (error)
        *error = QStringLiteral("%1 does not appear to be a valid DSF.").arg(path);
    return false;
}

void DsfFileReader::enterCheckedHeader()
{
    if (checkedNames.size() != columnCount || checkedTypeBytes.size() != columnCount)
        return;
    // As a header load from the database would enter them: the reader's own
    // hold while connected, plus the insertion's, given back at once.
    std::unique_ptr<ColumnBlock> names(newTextBlock(0));
    names->texts = checkedNames;
    std::unique_ptr<ColumnBlock> types(new ColumnBlock);
    types->setType(ColumnBlock::Int32, 0);
    types->values = checkedTypeBytes;
    checkedNames.clear();
    checkedTypeBytes.clear();
    names->refCount.ref();
    types->refCount.ref();
    ColumnBlock* namesBlock = names.release();
    ColumnBlock* typesBlock = types.release();
    headerSlots.insert(1, namesBlock);
    headerSlots.insert(2, typesBlock);
    namesBlock->release();
    typesBlock->release();
    holdsHeader = true;
}

bool DsfFileReader::validate(QString* error)
{
    {
        // A view, a virtual table or a table without rowids in a table's
        // place reads, but no blob of it opens: the reader's columns would
        // fail only once the work is done.
        SQLiteStatement kinds;
        if (database.prepare(kinds, QStringLiteral("SELECT name, type, wr FROM pragma_table_list WHERE schema = 'main' "
                                                   "AND lower(name) IN ('meta_data', 'row_data', 'col_data') AND "
                                                   "(type IN ('view', 'virtual') OR wr != 0);")) &&
            kinds.step()) {
            const QByteArray type = kinds.columnText(1);
            const QString kind = type == "view"      ? QStringLiteral("a view, not a table")
                                 : type == "virtual" ? QStringLiteral("a virtual table, not a plain table")
                                                     : QStringLiteral("a table without rowids, not a plain table");
            if (error)
                *error = QStringLiteral("%1 does not appear to be a valid DSF. Its %2 is %3.")
                             .arg(path, QString::fromUtf8(kinds.columnText(0)), kind);
            return false;
        }
    }
    {
        // Columns are read by id but their blobs by row id, and row labels in
        // row id order: an id that is not the row id itself (a plain INTEGER
        // or a PRIMARY KEY DESC column, which gets its own index) would pair
        // names with other columns' data. A generated data column has no
        // blob to open.
        SQLiteStatement ids;
        if (database.prepare(ids, QStringLiteral(
                                      "SELECT t.name, 'id is not its row id' FROM pragma_table_list t WHERE "
                                      "t.schema = 'main' AND t.type = 'table' AND lower(t.name) IN ('row_data', "
                                      "'col_data') AND (NOT EXISTS (SELECT 1 FROM pragma_table_info(t.name) c "
                                      "WHERE lower(c.name) = 'id' AND c.pk = 1 AND upper(c.type) = 'INTEGER') OR "
                                      "EXISTS (SELECT 1 FROM pragma_table_info(t.name) c WHERE c.pk > 1) OR EXISTS "
                                      "(SELECT 1 FROM pragma_index_list(t.name) i WHERE i.origin = 'pk')) UNION ALL "
                                      "SELECT t.name, 'data is a generated column' FROM pragma_table_list t, "
                                      "pragma_table_xinfo(t.name) c WHERE t.schema = 'main' AND t.type = 'table' AND "
                                      "lower(t.name) = 'col_data' AND lower(c.name) = 'data' AND c.hidden != 0;")) &&
            ids.step()) {
            if (error)
                *error = QStringLiteral("%1 does not appear to be a valid DSF. Its %2's %3.")
                             .arg(path, QString::fromUtf8(ids.columnText(0)), QString::fromUtf8(ids.columnText(1)));
            return false;
        }
    }
    {
        SQLiteStatement rows;
        if (!database.prepare(rows, QStringLiteral("SELECT name, value FROM meta_data where table_name = 'DSF';")))
            return notADataSet(error);
        while (rows.step())
            meta.insert(rows.columnText(0), rows.columnText(1));
    }
    if (meta.isEmpty())
        return notADataSet(error);
    // Ids are checked before any count reaches an allocation: a damaged id
    // would otherwise size every per-row and per-column list.
    // The pass over col_data that checks it also reads the header, which
    // then needs no second pass, unless a side file may hold it or is to be
    // written from it.
    const bool collectHeader = !writeHeaderCache && !QFileInfo(headerCachePath(path)).isFile();
    if (!DsfFileCheck::denseIdCount(database, path, "row_data", &rowCount, error) ||
        !DsfFileCheck::checkColumns(database, path, rowCount, &columnCount, error,
                                    collectHeader ? &checkedNames : nullptr,
                                    collectHeader ? &checkedTypeBytes : nullptr))
        return false;
    rowLabelHeader = meta.value("row_label_header");
    rowLabelMaxWidth = -1;
    if (meta.contains("row_label_max_char_width")) {
        bool ok = false;
        const int width = toIntOrMissing(meta.value("row_label_max_char_width"), &ok);
        if (ok && width >= 0)
            rowLabelMaxWidth = width;
    }
    return true;
}

void DsfFileReader::prepareStatements()
{
    database.prepare(nameByIdStmt, QStringLiteral("SELECT name FROM col_data WHERE id = ?"));
    database.prepare(typeFormatByIdStmt, QStringLiteral("SELECT type, format FROM col_data WHERE id = ?"));
    database.prepare(typeByIdStmt, QStringLiteral("SELECT type FROM col_data WHERE id = ?"));
    database.prepare(formatByIdStmt, QStringLiteral("SELECT format FROM col_data WHERE id = ?"));
    database.prepare(labelByIdStmt, QStringLiteral("SELECT label FROM row_data WHERE id = ?"));
    database.prepare(columnByIdStmt,
                     QStringLiteral("SELECT type, format, string_values, CASE typeof(data) WHEN 'text' THEN "
                                    "length(CAST(data AS BLOB)) ELSE length(data) END, typeof(data), name "
                                    "FROM col_data WHERE id = ?"));
    database.prepare(categoriesByIdStmt, QStringLiteral("SELECT string_values FROM col_data WHERE id = ?"));
}

void DsfFileReader::finalizeStatements()
{
    for (SQLiteStatement* s : {&nameByIdStmt, &typeFormatByIdStmt, &typeByIdStmt, &formatByIdStmt, &labelByIdStmt,
                               &columnByIdStmt, &categoriesByIdStmt})
        s->finalize();
}

void DsfFileReader::connect()
{
    std::lock_guard<std::mutex> lock(mutex);
    if (!database.isOpen()) {
        database.open(readOnly ? SQLiteDatabase::ReadOnly : SQLiteDatabase::ReadWrite);
        if (!readOnly)
            database.exec(QStringLiteral("PRAGMA synchronous=OFF;"));
        database.exec(QStringLiteral("PRAGMA cache_size = 2000;"));
        prepareStatements();
        holdCachedHeader();
    }
    ++connections;
}

void DsfFileReader::holdCachedHeader()
{
    // A header still cached from an earlier connection (the open's check
    // enters one) is held again while connected, as a fresh load would be.
    if (holdsHeader || headerSlots.size() < 3)
        return;
    ColumnBlock* names = headerSlots.lookup(1);
    ColumnBlock* types = headerSlots.lookup(2);
    if (names && types) {
        holdsHeader = true; // the lookups' holds are the reader's own
        return;
    }
    if (names)
        names->release();
    if (types)
        types->release();
}

void DsfFileReader::disconnect()
{
    std::lock_guard<std::mutex> lock(mutex);
    if (connections > 0)
        --connections;
    if (connections > 0 || !database.isOpen())
        return;
    finalizeStatements();
    for (ColumnBlobReader* blobs : qAsConst(blobUsers))
        blobs->close(); // open blob handles would keep the connection from closing
    database.close();
    if (holdsHeader) {
        // Only the reader's own hold goes; users of the blocks keep theirs.
        for (int slot : {1, 2}) {
            ColumnBlock* block = headerSlots.lookup(slot);
            if (block) {
                block->release(); // the lookup's
                block->release(); // the reader's own
            }
        }
        holdsHeader = false;
    }
}

bool DsfFileReader::preload()
{
    ColumnBlock* labels = rowLabelBlock(true);
    if (!labels)
        return false;
    ColumnBlock* names = nullptr;
    ColumnBlock* types = nullptr;
    const bool ok = headerBlocks(&names, &types, true);
    labels->release();
    if (!ok)
        return false;
    names->release();
    types->release();
    return true;
}

ColumnBlock* DsfFileReader::rowLabelBlock(bool withProgress)
{
    // Label loading is serialized under the file mutex, so two threads never
    // enter two blocks into one slot.
    std::lock_guard<std::mutex> lock(mutex);
    if (ColumnBlock* cached = headerSlots.lookup(0))
        return cached;
    if (!database.isOpen())
        return nullptr;
    ProgressSteps progress(withProgress, "Loading row label data...", rowCount);
    std::unique_ptr<ColumnBlock> block(newTextBlock(rowCount));
    SQLiteStatement statement;
    if (!database.prepare(statement, QStringLiteral("SELECT label FROM row_data;")))
        return nullptr;
    int r = 0;
    int longest = 0;
    while (r < rowCount && statement.step()) {
        QByteArray& text = block->texts[r];
        text = statement.columnText(0);
        if (text.size() > longest)
            longest = text.size();
        ++r;
        if (progress.step(r))
            return nullptr;
    }
    progress.finish(r);
    ColumnBlock* result = block.release();
    headerSlots.insert(0, result);
    if (rowLabelMaxWidth < 0)
        addRowLabelMaxWidth(longest);
    return result;
}

bool DsfFileReader::addRowLabelMaxWidth(int width)
{
    SQLiteStatement insert;
    const bool prepared = database.prepare(
        insert, QStringLiteral("INSERT INTO meta_data (value, table_name, name, aux) VALUES ( ?, ?, ?, ?);"));
    if (prepared) {
        const QByteArray digits = QByteArray::number(width);
        insert.bindText(0, digits);
        insert.bindText(1, "DSF");
        insert.bindText(2, "row_label_max_char_width");
        insert.bindBlob(3, digits);
        insert.step(); // fails silently on a read-only connection
    }
    rowLabelMaxWidth = width;
    return prepared;
}

bool DsfFileReader::readHeaderCacheFile(ColumnBlock* names, ColumnBlock* typeBytes, VProgress* progress,
                                        bool* canceled)
{
    QFile file(headerCachePath(path));
    if (!QFileInfo(file).isFile() || !file.open(QIODevice::ReadOnly))
        return false; // a FIFO there would block the open
    QDataStream in(&file);
    quint32 magic = 0;
    quint32 version = 0;
    in >> magic >> version;
    if (magic != kHeaderCacheMagic || version != kHeaderCacheVersion || in.status() != QDataStream::Ok)
        return false;
    int k = 0;
    while (!in.atEnd() && in.status() == QDataStream::Ok) {
        QByteArray name;
        qint32 type = 0;
        qint32 format = 0;
        in >> name >> type >> format;
        if (in.status() != QDataStream::Ok)
            break;
        if (k >= columnCount)
            return false; // more records than columns: not this file's header
        if (!DsfFileCheck::isStoredType(type) || format < -4 || format > 7)
            return false; // a type no file stores: not a header of this system
        names->texts[k] = name;
        typeBytes->values[k] = char((quint32(type) & 0x1F) | (quint32(format) << 5));
        ++k;
        if (progress && k % 1000 == 0) {
            progress->setProgress(k);
            if (progress->wasCanceled()) {
                *canceled = true;
                return false;
            }
        }
    }
    return in.status() == QDataStream::Ok && k == columnCount;
}

bool DsfFileReader::headerCacheMatchesFile(const ColumnBlock* names, const ColumnBlock* typeBytes)
{
    // The side file names nothing of its DSF file: spot-check both ends.
    if (columnCount == 0)
        return true;
    for (int i : {0, columnCount - 1}) {
        if (columnNameFromFile(i) != names->texts[i] || typeByteFromFile(i) != uint8_t(typeBytes->values[i]))
            return false;
    }
    return true;
}

void DsfFileReader::writeHeaderCacheFile(const ColumnBlock* names, const ColumnBlock* typeBytes)
{
    // Another file that merely has the side file's name is not replaced.
    const QString cachePath = headerCachePath(path);
    if (QFileInfo::exists(cachePath) && !isHeaderCacheFile(cachePath))
        return;
    QSaveFile file(cachePath);
    if (!file.open(QIODevice::WriteOnly))
        return;
    QDataStream out(&file);
    out << kHeaderCacheMagic << kHeaderCacheVersion;
    for (int i = 0; i < columnCount; ++i) {
        const uint8_t b = uint8_t(typeBytes->values[i]);
        out << names->texts[i] << qint32(b & 0x1F) << qint32(int8_t(b) >> 5);
    }
    file.commit();
}

bool DsfFileReader::headerBlocks(ColumnBlock** namesOut, ColumnBlock** typesOut, bool withProgress)
{
    std::lock_guard<std::mutex> lock(mutex);
    ColumnBlock* cachedNames = headerSlots.lookup(1);
    ColumnBlock* cachedTypes = headerSlots.lookup(2);
    if (cachedNames && cachedTypes) {
        *namesOut = cachedNames;
        *typesOut = cachedTypes;
        return true;
    }
    auto giveBack = [&] {
        if (cachedNames)
            cachedNames->release();
        if (cachedTypes)
            cachedTypes->release();
    };
    if (!database.isOpen()) {
        giveBack();
        return false;
    }
    ProgressSteps progress(withProgress, "Loading header data...", columnCount);
    std::unique_ptr<ColumnBlock> names(newTextBlock(columnCount));
    std::unique_ptr<ColumnBlock> types(new ColumnBlock);
    types->setType(ColumnBlock::Int32, 0);
    types->values = QByteArray(columnCount, '\0');
    bool canceled = false;
    bool fromSideFile = readHeaderCacheFile(names.get(), types.get(), progress.get(), &canceled) &&
                        headerCacheMatchesFile(names.get(), types.get());
    if (canceled) {
        giveBack();
        return false;
    }
    if (!fromSideFile) {
        names.reset(newTextBlock(columnCount));
        types->values = QByteArray(columnCount, '\0');
        SQLiteStatement statement;
        if (!database.prepare(statement, QStringLiteral("SELECT name, type, format FROM col_data;"))) {
            giveBack();
            return false;
        }
        int j = 0;
        while (j < columnCount && statement.step()) {
            names->texts[j] = statement.columnText(0);
            types->values[j] = char((quint32(statement.columnInt(1)) & 0x1F) | (quint32(statement.columnInt(2)) << 5));
            ++j;
            if (progress.step(j)) {
                giveBack();
                return false;
            }
        }
        progress.finish(j);
        if (writeHeaderCache)
            writeHeaderCacheFile(names.get(), types.get());
    } else {
        progress.finish(columnCount);
    }
    if (cachedNames) {
        *namesOut = cachedNames;
    } else {
        names->refCount.ref(); // the reader's own hold while connected
        *namesOut = names.release();
        headerSlots.insert(1, *namesOut);
    }
    if (cachedTypes) {
        *typesOut = cachedTypes;
    } else {
        types->refCount.ref();
        *typesOut = types.release();
        headerSlots.insert(2, *typesOut);
    }
    if (!cachedNames || !cachedTypes) {
        // Only both new blocks carry an own hold; settle a mixed case.
        if (cachedNames && !cachedTypes)
            (*typesOut)->release();
        else if (!cachedNames && cachedTypes)
            (*namesOut)->release();
        else
            holdsHeader = true;
    }
    return true;
}

ColumnBlock* DsfFileReader::nameBlock()
{
    ColumnBlock* names = nullptr;
    ColumnBlock* types = nullptr;
    if (!headerBlocks(&names, &types, false))
        return nullptr;
    types->release();
    return names;
}

ColumnBlock* DsfFileReader::typeBlock()
{
    ColumnBlock* names = nullptr;
    ColumnBlock* types = nullptr;
    if (!headerBlocks(&names, &types, false))
        return nullptr;
    names->release();
    return types;
}

int DsfFileReader::typeByte(int column)
{
    ColumnBlockHold types(typeBlock());
    if (!types.get() || column < 0 || column >= types->values.size())
        return 0;
    return uint8_t(types->values[column]);
}

ColumnBlock* DsfFileReader::decodeColumn(int i)
{
    QString error;
    ColumnBlock* block = decodeCheckedColumn(i, &error);
    if (!block && damage.isEmpty())
        damage = error;
    return block;
}

ColumnBlock* DsfFileReader::decodeCheckedColumn(int i, QString* error)
{
    columnByIdStmt.reset();
    columnByIdStmt.bindInt(0, i + 1);
    if (!columnByIdStmt.isPrepared() || !columnByIdStmt.step()) {
        columnByIdStmt.reset();
        *error = QStringLiteral("Column %1 of %2 cannot be read.").arg(i + 1).arg(path);
        return nullptr;
    }
    const qint64 type = columnByIdStmt.columnInt64(0);
    const qint64 format = columnByIdStmt.columnInt64(1);
    const qint64 bytes = columnByIdStmt.columnInt64(3);
    const QByteArray storage = columnByIdStmt.columnText(4);
    const QByteArray name = columnByIdStmt.columnText(5);
    // The cell is checked again as it is read: the open's checks do not bind
    // a file that changed since.
    if (!DsfFileCheck::cellHoldsRows(path, name, type, format, storage, bytes, rowCount, error)) {
        columnByIdStmt.reset();
        return nullptr;
    }
    std::unique_ptr<ColumnBlock> block(new ColumnBlock);
    block->setType(int(type), int(format));
    if (block->type() == ColumnBlock::Indexed || block->type() == ColumnBlock::Coded) {
        if (!DsfFileCheck::categoriesFit(columnByIdStmt.columnTextCount(2), rowCount, path, name, error)) {
            columnByIdStmt.reset();
            return nullptr;
        }
        block->texts = columnByIdStmt.columnTextList(2, &internTable);
    }
    // The values go from the file straight into the block: a blob handle
    // reads exactly what the rows need, without the statement's own copy of
    // the cell. The statement stays active until then, so the blob is read
    // in the same read transaction as its row (one snapshot, no second
    // lock-and-check of the file per column).
    const int need = int(DsfFileCheck::packedBytes(block->type(), rowCount));
    if (need > 0) {
        block->values = QByteArray(need, Qt::Uninitialized);
        if (!database.readBlob("col_data", "data", i + 1, block->values.data(), need)) {
            columnByIdStmt.reset();
            *error = QStringLiteral("Column %1 of %2 cannot be read: %3")
                         .arg(QString::fromUtf8(name), path, QString::fromUtf8(database.errorMessage()));
            return nullptr;
        }
    }
    columnByIdStmt.reset();
    if (!DsfFileCheck::codesWithinCategories(*block, rowCount, path, name, error))
        return nullptr;
    return block.release();
}

QString DsfFileReader::damageText()
{
    std::lock_guard<std::mutex> lock(mutex);
    return damage;
}

ColumnBlock* DsfFileReader::column(int i)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (ColumnBlock* cached = columnSlots.lookup(i))
        return cached;
    if (i < 0 || i >= columnCount)
        return nullptr;
    ColumnBlock* block = decodeColumn(i);
    if (block)
        columnSlots.insert(i, block);
    return block; // null for a damaged column, whose text damageText gives
}

QVector<QByteArray> DsfFileReader::columnCategories(int i)
{
    if ((typeByte(i) & 0x0F) != 5)
        return {};
    std::lock_guard<std::mutex> lock(mutex);
    if (ColumnBlock* cached = columnSlots.lookup(i)) {
        const QVector<QByteArray> texts = cached->texts;
        cached->release();
        return texts;
    }
    categoriesByIdStmt.reset();
    categoriesByIdStmt.bindInt(0, i + 1);
    QVector<QByteArray> texts;
    if (categoriesByIdStmt.isPrepared() && categoriesByIdStmt.step()) {
        QString error;
        if (DsfFileCheck::categoriesFit(categoriesByIdStmt.columnTextCount(0), rowCount, path,
                                        columnNameFromFile(i), &error))
            texts = categoriesByIdStmt.columnTextList(0, &internTable);
        else if (damage.isEmpty())
            damage = error; // the column reads as damaged, as a decode would find it
    }
    categoriesByIdStmt.reset();
    return texts;
}

void DsfFileReader::setRowLabels(const QVector<QByteArray>& labels)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (ColumnBlock* cached = headerSlots.lookup(0)) {
        cached->release();
        return;
    }
    ColumnBlock* block = newTextBlock(rowCount);
    for (int r = 0; r < rowCount && r < labels.size(); ++r)
        block->texts[r] = labels[r];
    headerSlots.insert(0, block);
    block->release();
}

QVector<QByteArray> DsfFileReader::rowLabelList()
{
    std::lock_guard<std::mutex> lock(mutex);
    if (ColumnBlock* cached = headerSlots.lookup(0)) {
        const QVector<QByteArray> texts = cached->texts;
        cached->release();
        return texts;
    }
    QVector<QByteArray> labels;
    SQLiteStatement statement;
    if (!database.prepare(statement, QStringLiteral("SELECT label FROM row_data;")))
        return labels;
    while (statement.step())
        labels.append(statement.columnText(0));
    return labels;
}

QByteArray DsfFileReader::columnNameFromFile(int i)
{
    nameByIdStmt.reset();
    nameByIdStmt.bindInt(0, i + 1);
    const QByteArray name = nameByIdStmt.isPrepared() && nameByIdStmt.step() ? nameByIdStmt.columnText(0) : QByteArray();
    nameByIdStmt.reset();
    return name;
}

int DsfFileReader::typeByteFromFile(int i)
{
    typeFormatByIdStmt.reset();
    typeFormatByIdStmt.bindInt(0, i + 1);
    int b = 0;
    if (typeFormatByIdStmt.isPrepared() && typeFormatByIdStmt.step())
        b = uint8_t((quint32(typeFormatByIdStmt.columnInt(0)) & 0x1F) | (quint32(typeFormatByIdStmt.columnInt(1)) << 5));
    typeFormatByIdStmt.reset();
    return b;
}

namespace {

template <class T, class Read>
QVector<T> readRows(DsfFileReader* reader, int i, std::initializer_list<int> types, Read read)
{
    QVector<T> out;
    std::lock_guard<std::mutex> lock(reader->mutex);
    std::unique_ptr<ColumnBlock> block(reader->decodeColumn(i));
    if (!block)
        return out;
    bool match = false;
    for (int t : types)
        match = match || block->type() == t;
    if (!match)
        return out;
    out.resize(reader->rowCount);
    for (int r = 0; r < reader->rowCount; ++r)
        out[r] = read(*block, r);
    return out;
}

} // namespace

QVector<char> DsfFileReader::readByteColumn(int i)
{
    return readRows<char>(this, i, {ColumnBlock::Bits, ColumnBlock::Coded},
                          [](const ColumnBlock& b, int r) { return char(b.intValue(r)); });
}

QVector<int> DsfFileReader::readIntColumn(int i)
{
    return readRows<int>(this, i, {ColumnBlock::Int32}, [](const ColumnBlock& b, int r) { return b.intValue(r); });
}

QVector<float> DsfFileReader::readFloatColumn(int i)
{
    return readRows<float>(this, i, {ColumnBlock::Float},
                           [](const ColumnBlock& b, int r) { return b.floatValue(r); });
}

QVector<double> DsfFileReader::readDoubleColumn(int i)
{
    return readRows<double>(this, i, {ColumnBlock::Double},
                            [](const ColumnBlock& b, int r) { return b.doubleValue(r); });
}

QVector<QByteArray> DsfFileReader::readTextColumn(int i)
{
    return readRows<QByteArray>(this, i, {ColumnBlock::Indexed, ColumnBlock::Coded},
                                [](const ColumnBlock& b, int r) {
                                    const int index = b.categoryIndex(r);
                                    return index >= 0 && index < b.texts.size() ? b.texts[index] : QByteArray();
                                });
}

// ---- registry

DsfFileRegistry& DsfFileRegistry::instance()
{
    static DsfFileRegistry* registry = new DsfFileRegistry; // readers left at exit are not destroyed
    return *registry;
}

DsfFileReader* DsfFileRegistry::acquire(const QString& path, QString* error, bool create)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (DsfFileReader* reader = files.value(path))
        return reader;
    if (!create)
        return nullptr;
    DsfFileReader* reader = new DsfFileReader;
    if (!reader->open(path, error, false)) {
        delete reader;
        return nullptr;
    }
    files.insert(path, reader);
    return reader;
}

void DsfFileRegistry::close(const QString& path)
{
    std::lock_guard<std::mutex> lock(mutex);
    delete files.take(path);
}

void DsfFileRegistry::closeAll()
{
    std::lock_guard<std::mutex> lock(mutex);
    qDeleteAll(files);
    files.clear();
}

bool DsfFileRegistry::findCanonical(const QString& canonicalPath)
{
    std::lock_guard<std::mutex> lock(mutex);
    for (DsfFileReader* reader : qAsConst(files))
        if (QFileInfo(reader->path).canonicalFilePath() == canonicalPath)
            return true;
    return false;
}
