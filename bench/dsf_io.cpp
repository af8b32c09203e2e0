// Write and read throughput of DSF files per column type, held against the
// same bytes written and read with plain SQLite blob statements (same page
// size, one transaction, synchronous off) in the same run. The last two lines
// are write_ratio=R and read_ratio=R: DSF throughput over raw SQLite's over
// the whole run.
//
//   bench_dsf_io [--keep DIR] [--rows N,N,..] [--columns N] [--wide-columns N]
//                [--wide-rows N]
#include "core/datasets/ColumnBlock.h"
#include "core/datasets/ColumnCache.h"
#include "core/datasets/DsfDataSet.h"
#include "core/datasets/DsfFileReader.h"
#include "core/datasets/DsfWriter.h"

#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <malloc.h>
#include <sys/resource.h>

namespace {

// Generates columns of each storage kind, writes the same packed bytes to a DSF file and to a
// plain SQLite database, reads both back and prints the speeds. main sends every row count and
// kind through runNarrow, which adds bytes and seconds to the global totals, then every wide
// column count through runWide, which times opening and header loading and leaves the totals
// alone. The two closing ratios come from those totals, so they have to be printed after the
// narrow runs.
struct Totals {
    double dsfWriteBytes = 0, dsfWriteSeconds = 0, rawWriteBytes = 0, rawWriteSeconds = 0;
    double dsfReadBytes = 0, dsfReadSeconds = 0, rawReadBytes = 0, rawReadSeconds = 0;
} totals;

// ru_maxrss is in kilobytes on Linux and holds the highest resident size since the process
// started, so the value never falls from one run to the next.
double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

double seconds(const QElapsedTimer& timer)
{
    return timer.nsecsElapsed() / 1e9;
}

enum Kind { Int, Double, Float, Indexed, Coded, Bits };
// Indexed by Kind, so the order must follow the enum. The names also become part of the scratch
// file names.
const char* const kindNames[] = {"int32", "double", "float", "indexed", "coded", "bits"};

// The packed column as the file stores it; the same bytes go to raw SQLite.
QByteArray makeColumn(Kind kind, int rows, std::mt19937& random)
{
    QByteArray out;
    switch (kind) {
    // These three kinds share a four-byte layout, so one buffer is filled with integers first.
    // Indexed codes stay within 0 to 9 because writeDsf supplies ten categories.
    case Int:
    case Indexed:
    case Float: {
        out.resize(rows * 4);
        auto* p = reinterpret_cast<qint32*>(out.data());
        for (int r = 0; r < rows; ++r)
            p[r] = kind == Indexed ? int(random() % 10) : int(random());
        // Each integer is replaced in place by a float. The remainder lies between -99999 and
        // 99999: 700014 leaves 14 and becomes 2.0.
        if (kind == Float)
            for (int r = 0; r < rows; ++r)
                reinterpret_cast<float*>(p)[r] = float(p[r] % 100000) / 7.0f;
        break;
    }
    case Double: {
        out.resize(rows * 8);
        auto* p = reinterpret_cast<double*>(out.data());
        for (int r = 0; r < rows; ++r)
            p[r] = double(random()) / 3.0;
        break;
    }
    case Coded: {
        // Four two-bit codes share a byte, lowest bits first, and the size is rounded up: 10 rows
        // take 3 bytes. Row 5 lands in byte 1, shifted left by 2. The buffer has to start at zero
        // because the codes are ORed in.
        out = QByteArray((rows + 3) / 4, '\0');
        for (int r = 0; r < rows; ++r)
            out[r / 4] = char(out[r / 4] | ((random() % 3) << (2 * (r % 4))));
        break;
    }
    case Bits: {
        out = QByteArray((rows + 7) / 8, '\0');
        for (int i = 0; i < out.size(); ++i)
            out[i] = char(random());
        // Clears the bits past the last row: 10 rows take 2 bytes, and the second is masked with 3
        // to keep bits 0 and 1. A multiple of 8 rows leaves no spare bits.
        if (rows % 8)
            out[out.size() - 1] = char(out[out.size() - 1] & ((1 << (rows % 8)) - 1));
        break;
    }
    }
    return out;
}

// Stops at the first column that fails. The bytes from makeColumn are reinterpreted according to
// kind, so kind must be the one the columns were made with.
bool writeDsf(const QString& path, Kind kind, int rows, const QVector<QByteArray>& columns)
{
    DsfWriter writer(path, "bench", rows);
    if (!writer.isOpen())
        return false;
    const QVector<QByteArray> categories{"c0", "c1", "c2", "c3", "c4", "c5", "c6", "c7", "c8", "c9"};
    for (int c = 0; c < columns.size(); ++c) {
        const QByteArray name = "col" + QByteArray::number(c);
        const char* data = columns[c].constData();
        bool ok = false;
        switch (kind) {
        case Int:
            ok = writer.writeIntColumn(name, reinterpret_cast<const int*>(data), 0);
            break;
        case Double:
            ok = writer.writeDoubleColumn(name, reinterpret_cast<const double*>(data), 0);
            break;
        case Float:
            ok = writer.writeFloatColumn(name, reinterpret_cast<const float*>(data), 0);
            break;
        case Indexed:
            ok = writer.writeIndexedCategoricalColumn(name, reinterpret_cast<const int*>(data), categories, 0);
            break;
        // Codes here run from 0 to 2, so only the first three category names are passed.
        case Coded:
            ok = writer.writeCodedCategoricalColumn(name, data, categories.mid(0, 3), 0);
            break;
        case Bits:
            ok = writer.writeBoolColumn(name, data, 0);
            break;
        }
        if (!ok)
            return false;
    }
    writer.writeDefaultRowLabels(QString());
    return writer.finish();
}

bool rawExec(sqlite3* db, const char* sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// The same bytes as the DSF file: the column blobs and the row labels.
bool writeRaw(const QString& path, const QVector<QByteArray>& columns, int rows)
{
    // A database left by an earlier run would make CREATE TABLE fail.
    QFile::remove(path);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        "unix") != SQLITE_OK)
        return false;
    bool ok = rawExec(db, "PRAGMA synchronous=OFF;") && rawExec(db, "BEGIN;") &&
              rawExec(db, "CREATE TABLE raw (id INTEGER PRIMARY KEY, data BLOB);") &&
              rawExec(db, "CREATE TABLE labels (id INTEGER PRIMARY KEY, label TEXT);");
    sqlite3_stmt* insert = nullptr;
    ok = ok && sqlite3_prepare_v2(db, "INSERT INTO labels (label) VALUES (?);", -1, &insert, nullptr) == SQLITE_OK;
    for (int r = 0; ok && r < rows; ++r) {
        const QByteArray label = QByteArray::number(r + 1);
        ok = sqlite3_bind_text(insert, 1, label.constData(), label.size(), SQLITE_TRANSIENT) == SQLITE_OK &&
             sqlite3_step(insert) == SQLITE_DONE;
        // SQLite refuses to bind to a statement that has been stepped and not reset, so this has
        // to come before the next row's bind.
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    ok = ok && sqlite3_prepare_v2(db, "INSERT INTO raw (data) VALUES (?);", -1, &insert, nullptr) == SQLITE_OK;
    for (int c = 0; ok && c < columns.size(); ++c) {
        // No id is given, so SQLite numbers the rows of the empty table from 1. Column c gets id c
        // + 1, which is the id readRaw asks for.
        ok = sqlite3_bind_blob(insert, 1, columns[c].constData(), columns[c].size(), SQLITE_TRANSIENT) == SQLITE_OK &&
             sqlite3_step(insert) == SQLITE_DONE;
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    // Commits the labels and blobs together, so the cost of the commit falls within the time the
    // caller measures.
    ok = ok && rawExec(db, "END;");
    sqlite3_close(db);
    return ok;
}

// Reads every column blob into memory and keeps it until the pass ends, as
// the column cache keeps decoded columns.
qint64 readRaw(const QString& path, int columns)
{
    QVector<QByteArray> kept;
    kept.reserve(columns);
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, "unix-none");
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db, "SELECT data FROM raw WHERE id = ?", -1, &select, nullptr);
    qint64 touched = 0;
    for (int c = 0; c < columns; ++c) {
        sqlite3_bind_int(select, 1, c + 1);
        if (sqlite3_step(select) == SQLITE_ROW) {
            // The blob pointer is valid only until the statement is stepped, reset or finalized,
            // so the bytes are copied out before the reset below.
            const QByteArray copy(static_cast<const char*>(sqlite3_column_blob(select, 0)),
                                  sqlite3_column_bytes(select, 0));
            // Adding the size and the middle byte makes the result depend on the data read.
            touched += copy.size() + copy.at(copy.size() / 2);
            kept.append(copy);
        }
        sqlite3_reset(select);
    }
    sqlite3_finalize(select);
    sqlite3_close(db);
    return touched;
}

// Decodes every column through the reader (cold), then the first few again
// from the cache (warm). Returns the cold seconds.
double readDsf(const QString& path, int columns, double* warmSeconds, qint64* touched)
{
    QString error;
    std::unique_ptr<DsfDataSet> set(openDsfDataSet("bench", path, &error));
    if (!set || !set->open())
        return -1;
    // The open above is left out of this time; runWide measures opening on its own.
    QElapsedTimer timer;
    timer.start();
    for (int c = 0; c < columns; ++c) {
        ColumnBlockHold block(set->column(c));
        *touched += block->values.size() + block->values.at(block->values.size() / 2);
    }
    const double cold = seconds(timer);
    // The cold pass may hold more than the cache budget, so early columns can be gone by its end.
    // A few columns are therefore loaded again untimed before the timed pass: 8 double columns of
    // 1,000,000 rows are 64 MB, while 100 of them are 800 MB.
    const int warm = std::min(columns, 8);
    for (int c = 0; c < warm; ++c)
        ColumnBlockHold(set->column(c)); // bring into the cache
    timer.restart();
    for (int c = 0; c < warm; ++c) {
        ColumnBlockHold block(set->column(c));
        *touched += block->values.size();
    }
    *warmSeconds = seconds(timer) / warm;
    // The data set is closed and destroyed before the remaining DSF files are closed. The holds
    // above are scoped to their loop bodies, so none outlives the set.
    set->close();
    set.reset();
    closeAllDsfFiles();
    return cold;
}

void runNarrow(const QString& dir, int rows, int columnCount, Kind kind, bool keep)
{
    // The seed depends only on the row count and kind, so a rerun writes the same data: 100000
    // rows of Float use seed 100002.
    std::mt19937 random(rows + kind);
    QVector<QByteArray> columns;
    double payload = 0;
    for (int c = 0; c < columnCount; ++c) {
        columns.append(makeColumn(kind, rows, random));
        // Counts packed bytes, not rows times a fixed width: 100 columns of 100000 rows are 40 MB
        // as int32 and 2.5 MB as coded.
        payload += columns.last().size();
    }
    const QString dsf = QDir(dir).filePath(QStringLiteral("dsf_%1_%2.dsf").arg(rows).arg(kindNames[kind]));
    const QString raw = QDir(dir).filePath(QStringLiteral("raw_%1_%2.db").arg(rows).arg(kindNames[kind]));

    QElapsedTimer timer;
    timer.start();
    if (!writeDsf(dsf, kind, rows, columns)) {
        printf("write failed: %s\n", qPrintable(DsfWriter::lastError()));
        return;
    }
    const double dsfWrite = seconds(timer);
    timer.restart();
    writeRaw(raw, columns, rows);
    const double rawWrite = seconds(timer);
    // Drops the source columns before reading, so they do not add to the memory in use during the
    // read passes.
    columns.clear();

    // Each read pass starts with the freed memory handed back, so neither
    // reuses pages the other one touched.
    double warm = 0;
    qint64 touched = 0;
    malloc_trim(0);
    const double dsfRead = readDsf(dsf, columnCount, &warm, &touched);
    malloc_trim(0);
    // Restarted after the trim to keep its cost out of the raw time. readDsf runs its own timer.
    timer.restart();
    touched += readRaw(raw, columnCount);
    const double rawRead = seconds(timer);

    const double mb = payload / 1e6;
    const double dsfSize = QFileInfo(dsf).size() / 1e6;
    // Speeds are in units of 1e6 bytes per second. The size column is file size over payload, so
    // 1.050 means 5% overhead. Peak memory covers the whole process so far, so a small run after a
    // large one still shows the large one's peak.
    printf("%-8s %8d %6d %9.1f %9.1f %9.1f %9.1f %9.1f %7.3f %8.3f %8.1f\n", kindNames[kind], rows, columnCount,
           mb, mb / dsfWrite, mb / rawWrite, mb / dsfRead, mb / rawRead, dsfSize / mb, warm * 1e6, peakMegabytes());
    fflush(stdout);
    totals.dsfWriteBytes += payload;
    totals.dsfWriteSeconds += dsfWrite;
    totals.rawWriteBytes += payload;
    totals.rawWriteSeconds += rawWrite;
    totals.dsfReadBytes += payload;
    totals.dsfReadSeconds += dsfRead;
    totals.rawReadBytes += payload;
    totals.rawReadSeconds += rawRead;
    // Uses the sum so that the compiler cannot treat the reads as having no effect; at most it
    // prints an empty line.
    if (touched == 42)
        printf("\n");
    // The raw database goes in either case; keep applies to the DSF file alone.
    QFile::remove(raw);
    if (!keep)
        QFile::remove(dsf);
}

// Open time and header load (database against side file) by column count.
void runWide(const QString& dir, int rows, int columnCount, bool keep)
{
    std::mt19937 random(7);
    QVector<QByteArray> columns;
    for (int c = 0; c < columnCount; ++c)
        columns.append(makeColumn(Int, rows, random));
    const QString dsf = QDir(dir).filePath(QStringLiteral("dsf_wide_%1x%2.dsf").arg(rows).arg(columnCount));
    if (!writeDsf(dsf, Int, rows, columns))
        return;
    columns.clear();
    // Opens the file afresh and times two steps: open(), then the first columnName call, which is
    // what brings in the header. Everything is closed at the end so that the next call starts
    // again from the file.
    auto openAndHeader = [&](double* openSeconds, double* headerSeconds) {
        QElapsedTimer timer;
        timer.start();
        QString error;
        std::unique_ptr<DsfDataSet> set(openDsfDataSet("bench", dsf, &error));
        set->open();
        *openSeconds = seconds(timer);
        timer.restart();
        set->columnName(0);
        *headerSeconds = seconds(timer);
        set->close();
        set.reset();
        closeAllDsfFiles();
    };
    double open = 0, fromSql = 0, fromSide = 0, ignored = 0;
    // Three opens in a fixed order. With no side file and writing off, the first must load the
    // header through SQL and its time includes no side-file write. The second, with writing on,
    // creates the side file, and the third reads it. Writing stays off when the function returns.
    QFile::remove(DsfFileReader::headerCachePath(dsf));
    DsfFileReader::setHeaderCacheWriting(false);
    openAndHeader(&open, &fromSql);
    DsfFileReader::setHeaderCacheWriting(true);
    openAndHeader(&ignored, &ignored); // writes the side file
    DsfFileReader::setHeaderCacheWriting(false);
    openAndHeader(&ignored, &fromSide);
    printf("open %6d columns x %7d rows: open %.2f ms, header from SQL %.2f ms, from side file %.2f ms\n",
           columnCount, rows, open * 1e3, fromSql * 1e3, fromSide * 1e3);
    QFile::remove(DsfFileReader::headerCachePath(dsf));
    if (!keep)
        QFile::remove(dsf);
}

// Going through double lets counts be written as 1e6: "1e5,2e6" gives 100000 and 2000000. A part
// that is not a number becomes 0.
QVector<int> parseList(const char* text)
{
    QVector<int> out;
    for (const QByteArray& part : QByteArray(text).split(','))
        out.append(int(part.toDouble()));
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QString keepDir;
    QVector<int> rowCounts{100000, 1000000};
    int columnCount = 100;
    QVector<int> wideColumns{100, 10000};
    int wideRows = 10000;
    // Options come in pairs of name and value. A last option without a value is ignored, and an
    // unknown one is skipped together with its value.
    for (int i = 1; i + 1 < argc; i += 2) {
        const QByteArray option(argv[i]);
        if (option == "--keep")
            keepDir = QString::fromLocal8Bit(argv[i + 1]);
        else if (option == "--rows")
            rowCounts = parseList(argv[i + 1]);
        else if (option == "--columns")
            columnCount = int(QByteArray(argv[i + 1]).toDouble());
        else if (option == "--wide-columns")
            wideColumns = parseList(argv[i + 1]);
        else if (option == "--wide-rows")
            wideRows = int(QByteArray(argv[i + 1]).toDouble());
    }
    // Deleted with its contents when main returns, so results survive only in a directory given
    // with --keep.
    QTemporaryDir scratch;
    const QString dir = keepDir.isEmpty() ? scratch.path() : keepDir;
    QDir().mkpath(dir);
    ColumnCache::setBudget(256u << 20);

    printf("%-8s %8s %6s %9s %9s %9s %9s %9s %7s %8s %8s\n", "type", "rows", "cols", "payloadMB", "dsfW_MB/s",
           "rawW_MB/s", "dsfR_MB/s", "rawR_MB/s", "size/pl", "warm_us", "peakMB");
    for (int rows : rowCounts)
        for (Kind kind : {Int, Double, Float, Indexed, Coded, Bits})
            runNarrow(dir, rows, columnCount, kind, !keepDir.isEmpty());
    for (int columns : wideColumns)
        runWide(dir, wideRows, columns, !keepDir.isEmpty());
    printf("peak memory %.1f MB\n", peakMegabytes());
    // Both sides add the same payload, so this equals raw seconds over DSF seconds: 20 s against
    // 25 s gives 0.800. Summing first gives long runs more weight than averaging the ratios of
    // single runs would.
    printf("write_ratio=%.3f\n", (totals.dsfWriteBytes / totals.dsfWriteSeconds) /
                                     (totals.rawWriteBytes / totals.rawWriteSeconds));
    printf("read_ratio=%.3f\n",
           (totals.dsfReadBytes / totals.dsfReadSeconds) / (totals.rawReadBytes / totals.rawReadSeconds));
    return 0;
}
