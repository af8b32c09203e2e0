// Builds a structurally valid DSF file (the three tables as the writers make
// them) whose ids, names, type and format codes, category lists and cells come
// from the input, then reads every column the ways the analyses do: data view,
// typed and text column views, genotype views, sorting, the window cache and
// the whole-column readers; then hands the columns to the VUDI runner's data
// side as the runner does (base view, phenotype and marker copies, sorted or
// not). Damaged files must be refused or read without a read of memory the
// file did not fill.
#include "fuzz/FuzzByteSource.h"
#include "core/datasets/ColumnView.h"
#include "core/datasets/ColumnWindowCache.h"
#include "core/datasets/DataView.h"
#include "core/datasets/DsfDataSet.h"
#include "core/datasets/DsfFileReader.h"
#include "core/datasets/GenotypeColumnView.h"
#include "vudi/VudiViewData.h"

#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

// Each run turns one input into a file and then into a plan for reading it. writeFile takes its
// bytes from the stream first and readColumns goes on with what is left, so changing how many
// bytes the writer takes also changes the reads an existing input leads to. The pick helpers
// favour well-formed values and keep a small share of the byte range for odd ones. Values read
// back are thrown away, so trouble shows only when the process stops. The directory held here is
// made on the first run and reused by later ones.
QTemporaryDir* workDir = nullptr;

// Mostly the dense id the format asks for, now and then one from the input.
qint64 pickId(FuzzByteSource& in, qint64 dense)
{
    const uint8_t mode = in.byte();
    if (mode < 232)
        return dense;
    // Modes 232 to 243 shift the id by -6 to +5, so it can collide with a neighbour, leave a gap
    // or fall to zero and below; mode 238 shifts by 0.
    if (mode < 244)
        return dense + (mode - 238);
    return in.int32();
}

qint64 pickType(FuzzByteSource& in)
{
    // 5 and 21 are listed twice, so each gets a quarter of the bytes below 240 and the other four
    // types an eighth.
    static const int stored[] = {1, 2, 3, 4, 5, 21, 5, 21};
    const uint8_t b = in.byte();
    if (b < 240)
        return stored[b % 8];
    return b == 255 ? in.int32() : b - 240; // 0..14, among them 6
}

qint64 pickFormat(FuzzByteSource& in)
{
    const uint8_t b = in.byte();
    // Remainders 1, 2 and 6 of 8 all give format 1, so three bytes in eight ask for it. Bytes 248
    // to 254 give 8 to 14, and 255 takes the number from the input.
    if (b < 248)
        return b % 4 == 2 ? 1 : b % 8; // genotype format often
    return b == 255 ? in.int32() : b - 240;
}

// Returns the entries joined, with a zero byte after each one including the last, and stores their
// number, 0 to 7, in count. The caller needs that number to keep cell codes inside the list.
QByteArray categoryList(FuzzByteSource& in, int* count)
{
    static const char* alleles[] = {"A", "C", "G", "T", "?", "AT", "", "-"};
    const uint8_t mode = in.byte();
    *count = mode % 8;
    QByteArray list;
    for (int i = 0; i < *count; ++i) {
        if (mode & 0x80) {
            // The low three bits choose the first allele, the next three the second, and bit 6
            // drops the underscore: 0x08 gives "A_C" and 0x48 gives "AC". An empty allele leaves a
            // lone underscore or a half pair.
            const uint8_t pair = in.byte();
            list += QByteArray(alleles[pair % 8]) + (pair & 0x40 ? "" : "_") + alleles[(pair >> 3) % 8];
        } else {
            list += in.text(6);
        }
        list += '\0';
    }
    return list;
}

// Storage modulo 8 picks the SQLite type: 0 is NULL, 1 text, 2 an integer holding the byte count,
// and 3 to 7 a blob. SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's buffer need not
// live until the step.
void bindCell(sqlite3_stmt* statement, int index, const QByteArray& bytes, uint8_t storage)
{
    switch (storage % 8) {
    case 0:
        sqlite3_bind_null(statement, index);
        break;
    case 1:
        sqlite3_bind_text(statement, index, bytes.constData(), bytes.size(), SQLITE_TRANSIENT);
        break;
    case 2:
        sqlite3_bind_int(statement, index, bytes.size());
        break;
    default:
        sqlite3_bind_blob(statement, index, bytes.constData(), bytes.size(), SQLITE_TRANSIENT);
        break;
    }
}

// Bytes a full column takes: one bit a row for type 1, two bits for 21, eight bytes for 3 and four
// for the rest, with part bytes rounded up. Ten rows take 2, 3, 80 and 40 bytes.
qint64 packedBytes(qint64 type, int rows)
{
    switch (type) {
    case 1:
        return (rows + 7) / 8;
    case 3:
        return 8 * qint64(rows);
    case 21:
        return (rows + 3) / 4;
    default:
        return 4 * qint64(rows);
    }
}

bool writeFile(const QString& path, FuzzByteSource& in)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        // A failed open can still hand back a handle, which has to be closed as well.
        sqlite3_close(db);
        return false;
    }
    sqlite3_exec(db,
                 "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA encoding = \"UTF-8\"; BEGIN;"
                 "CREATE TABLE col_data ( id INTEGER PRIMARY KEY, name TEXT, type INT, format INT, "
                 "string_values BLOB, data BLOB );"
                 "CREATE TABLE row_data ( id INTEGER PRIMARY KEY, label TEXT);"
                 "CREATE TABLE meta_data (table_name TEXT, name TEXT, value TEXT, aux BLOB);"
                 "INSERT INTO meta_data VALUES ('DSF', 'name', 'Fuzz', NULL);"
                 "INSERT INTO meta_data VALUES ('DSF', 'provider', 'Vantorel', NULL);"
                 "INSERT INTO meta_data VALUES ('DSF', 'version', '3', NULL);"
                 "INSERT INTO meta_data VALUES ('DSF', 'minor_version', '3', NULL);"
                 "INSERT INTO meta_data VALUES ('DSF', 'row_label_header', 'Id', NULL);",
                 nullptr, nullptr, nullptr);
    const int rows = in.byte() % 40;
    const uint8_t widthMode = in.byte();
    sqlite3_stmt* statement = nullptr;
    // pickId can repeat an id; REPLACE then drops the earlier row, so the table may end up with
    // fewer rows than were written and with gaps in its ids.
    sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO row_data (id, label) VALUES (?, ?);", -1, &statement, nullptr);
    int longest = 0;
    for (int r = 0; r < rows; ++r) {
        const QByteArray label = in.text(8);
        longest = std::max(longest, int(label.size()));
        sqlite3_bind_int64(statement, 1, pickId(in, r + 1));
        sqlite3_bind_text(statement, 2, label.constData(), label.size(), SQLITE_TRANSIENT);
        sqlite3_step(statement);
        sqlite3_reset(statement);
    }
    sqlite3_finalize(statement);
    // Bit 0 decides whether a label width is stored at all, and bit 1 whether it is the true
    // longest label in bytes or a number from the input. The text joined into the SQL is a
    // formatted integer, so it needs no quoting.
    if (widthMode & 1) {
        const QByteArray width = QByteArray::number(widthMode & 2 ? longest : int(in.int32()));
        const QByteArray sql = "INSERT INTO meta_data VALUES ('DSF', 'row_label_max_char_width', '" + width + "', '" +
                               width + "');";
        sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr);
    }
    const int columns = in.byte() % 9;
    sqlite3_prepare_v2(db,
                       "INSERT OR REPLACE INTO col_data (id, name, type, format, string_values, data) "
                       "VALUES (?, ?, ?, ?, ?, ?);",
                       -1, &statement, nullptr);
    for (int c = 0; c < columns; ++c) {
        sqlite3_bind_int64(statement, 1, pickId(in, c + 1));
        const QByteArray name = in.text(12);
        sqlite3_bind_text(statement, 2, name.constData(), name.size(), SQLITE_TRANSIENT);
        const qint64 type = pickType(in);
        sqlite3_bind_int64(statement, 3, type);
        sqlite3_bind_int64(statement, 4, pickFormat(in));
        int categories = 0;
        const QByteArray list = categoryList(in, &categories);
        bindCell(statement, 5, list, in.byte() % 16 == 0 ? 0 : 3);
        // Cells: mostly the exact size; sometimes short, long or not a blob.
        const uint8_t sizeMode = in.byte();
        // The size follows from the intended row count, even when replaced ids left fewer rows in
        // the table.
        qint64 length = packedBytes(type, rows);
        // Shifts the size by -8 to +7 bytes and stops at zero. With 39 rows of eight bytes the
        // longest result is 319.
        if (sizeMode >= 224)
            length = std::max<qint64>(0, length + int(sizeMode % 16) - 8);
        QByteArray cells(int(std::min<qint64>(length, 4096)), '\0');
        const uint8_t fill = in.byte();
        for (int i = 0; i < cells.size(); ++i) {
            // Codes kept inside the category list unless the input says not.
            const uint8_t b = in.byte();
            // Writes one code in the first byte of a four-byte cell and leaves the other three
            // zero, as the array was filled. With three categories, byte 7 gives 1, 0, 0, 0. The
            // extra step of 3 and the loop's own step reach the next cell.
            if (type == 5 && fill < 128 && categories > 0 && i % 4 == 0)
                cells[i] = char(b % categories), i += 3;
            else
                cells[i] = char(b);
        }
        // From 240 up the same byte also picks the storage: 240 binds NULL, 241 text, 242 an
        // integer and 243 a blob of the shifted size.
        bindCell(statement, 6, cells, sizeMode >= 240 ? sizeMode : 3);
        sqlite3_step(statement);
        sqlite3_reset(statement);
    }
    sqlite3_finalize(statement);
    sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
    // SQLite refuses to close a handle that has unfinalized statements, so both are finalized
    // before this.
    return sqlite3_close(db) == SQLITE_OK;
}

// Runs on every column whatever its type and format, so the genotype code also meets columns that
// hold no genotypes. The major allele is chosen and the categories are classified before any row
// is asked for.
void readGenotypes(const DataView& view, int c)
{
    MajorAlleleView genotypes(view, c);
    genotypes.chooseMajorAllele();
    genotypes.classifyCategories();
    double frequency = 0;
    QByteArray allele;
    genotypes.minorAllele(&frequency, &allele);
    for (int r = 0; r < view.rowCount(); ++r) {
        int first = 0;
        int second = 0;
        genotypes.alleleCodes(r, &first, &second);
        genotypes.isMissing(r);
        genotypes.alleleIndexSum(r);
        genotypes.nonReferenceCount(r);
        genotypes.genotypeClass(r);
    }
}

// Column indexes mostly inside the view, now and then outside it.
QVector<int> pickColumns(FuzzByteSource& in, int columnCount)
{
    QVector<int> columns;
    // An empty view returns here, since the modulo below would divide by zero.
    if (columnCount == 0)
        return columns;
    // Takes 0 to columnCount + 1 indexes, so a list can be empty, repeat columns or be longer than
    // the view is wide.
    const int n = in.byte() % (columnCount + 2);
    for (int i = 0; i < n; ++i)
        columns.append(in.byte() % columnCount);
    return columns;
}

// The runner's data side over copies of a base view, as the engine asks for it,
// with indexes on both sides of every count.
void readAsRunner(const DataView& source, FuzzByteSource& in)
{
    DataView base = source;
    // One byte holds the switches: 0x40 picks rows, 1 sorts, 0x20 allows a second sort, 0x80 is
    // the sort's direction flag, 2 hands over the base view and 4 is the runner data's last
    // argument.
    const uint8_t order = in.byte();
    if (order & 0x40 && base.rowCount() > 0) {
        // Some rows, repeated or left out, in any order.
        QVector<int> rows;
        // Up to twice the row count, so the selection can outgrow the view it came from.
        const int n = in.byte() % (2 * base.rowCount() + 1);
        for (int i = 0; i < n; ++i)
            rows.append(in.byte() % base.rowCount());
        base.selectRows(rows);
    }
    for (int pass = 0; base.columnCount() > 0 && pass < (order & 0x20 ? 2 : 1); ++pass)
        if (order & 1)
            base.sortRows(in.byte() % base.columnCount(), order & 0x80); // a second pass sorts a sorted view
    // Both copies are taken after the row selection and sorting, so all three views share one row
    // order.
    DataView phenotypes = base;
    phenotypes.selectColumns(pickColumns(in, base.columnCount()));
    DataView markers = base;
    markers.selectColumns(pickColumns(in, base.columnCount()));
    VudiViewData data(order & 2 ? &base : nullptr, phenotypes, markers, order & 4);
    const int individuals = data.individualCount();
    // Sized to exactly four ints for each individual, the room fillPedigree gets.
    std::vector<int> pedigree(4 * size_t(individuals));
    data.fillPedigree(pedigree.data());
    const int familyCodes = base.columnCount() > 0 ? base.columnCategories(0).size() : 0;
    for (int code = -1; code <= familyCodes + 1; ++code)
        data.familyLabel(code);
    for (int i = -1; i <= data.markerRowCount(); ++i)
        data.individualLabel(i);
    for (int m = -1; m <= data.markerCount(); ++m) {
        const int* codes = data.markerGenotypes(m);
        int alleles = 0;
        // The pointer may be null for an index outside the markers. Otherwise two codes a row are
        // read, and the largest sets how far the allele names are asked for.
        for (int r = 0; codes && r < 2 * data.markerRowCount(); ++r)
            alleles = std::max(alleles, codes[r]);
        for (int a = -1; a <= alleles + 1; ++a)
            data.alleleName(a, m);
        data.alleleName(1, m + 1); // another marker's alleles in between
        data.markerValues(m);
        data.markerName(m);
    }
    for (int p = -1; p <= data.phenotypeCount() + 1; ++p) {
        data.phenotypeValues(p);
        data.phenotypeName(p);
        QVector<QByteArray> categories;
        data.phenotypeCategories(p, &categories);
    }
}

// Takes a set that is already open and reads it through views first, then straight through its
// file reader.
void readColumns(DsfDataSet* set, FuzzByteSource& in)
{
    DataView view;
    view.setDataSet(set);
    for (int c = 0; c < view.columnCount(); ++c) {
        view.columnName(c);
        view.columnCategories(c);
        view.distinctValues(c);
        view.columnMaxWidth(c);
        // Five value types are laid over the same column whatever its stored type, so each
        // conversion meets each kind of cell.
        ColumnView<QByteArray> texts(view, c);
        ColumnView<int> ints(view, c);
        ColumnView<double> doubles(view, c);
        ColumnView<float> floats(view, c);
        ColumnView<char> flags(view, c);
        for (int r = 0; r < view.rowCount(); ++r) {
            texts.value(r);
            texts.isMissing(r);
            ints.value(r);
            doubles.value(r);
            floats.value(r);
            flags.value(r);
            texts.toVariant(r);
            view.cellText(r, c);
        }
        readGenotypes(view, c);
    }
    for (int c = 0; c < view.columnCount(); ++c) {
        // Sorting a copy keeps the file's row order in view, which readAsRunner takes afterwards.
        DataView sorted = view;
        sorted.sortRows(c, c % 2 == 1);
        for (int r = 0; r < sorted.rowCount(); ++r)
            sorted.rowLabel(r);
    }
    readAsRunner(view, in);
    DsfFileReader* reader = set->fileReader();
    {
        // The size argument runs from 0 to 11, zero included. The block ends the cache's life
        // before the whole-column reads start.
        ColumnWindowCache window(reader, in.byte() % 12);
        // Mostly forward, with jumps, now and then back, and past both ends.
        for (int r = -1, steps = 0; r <= reader->rowCount && steps < 200; ++steps) {
            for (int c = -1; c <= reader->columnCount; ++c)
                window.value(r, c);
            const uint8_t step = in.byte();
            // Steps of 200 to 239 jump 2 to 8 rows ahead and higher ones go 1 to 5 back: 205 gives
            // +4 and 243 gives -4. The next line stops the walk at -1.
            r += step < 200 ? 1 : step < 240 ? step % 7 + 2 : -(step % 5) - 1;
            r = std::max(r, -1);
        }
    }
    for (int c = 0; c < reader->columnCount; ++c) {
        reader->readByteColumn(c);
        reader->readIntColumn(c);
        reader->readFloatColumn(c);
        reader->readDoubleColumn(c);
        reader->readTextColumn(c);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!workDir)
        workDir = new QTemporaryDir;
    const QString path = workDir->filePath("columns.dsf");
    // A file left from the run before would make the CREATE TABLE statements fail and mix old rows
    // with new ones.
    QFile::remove(path);
    FuzzByteSource in(data, size);
    if (!writeFile(path, in))
        return 0;
    QString error;
    std::unique_ptr<DsfDataSet> set(openDsfDataSet("fuzz", path, &error));
    if (set) {
        if (set->open()) {
            set->preload();
            readColumns(set.get(), in);
            set->damageText();
        }
        // Runs whether or not open succeeded, so closing after a refused open is tried too.
        set->close();
        set.reset();
    }
    // Comes after the set is destroyed and before the next run replaces the file.
    closeAllDsfFiles();
    return 0;
}
