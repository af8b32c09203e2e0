// Builds a marker-map file (meta_data and MM tables as the writers make them)
// whose record ids, field names, width rows and values come from the input,
// then reads it as the data views do: every field as a block and value by
// value, the derived end positions, the marker names, the widths, and the
// side file it writes read back.
#include "fuzz/FuzzByteSource.h"
#include "core/datasets/ColumnBlock.h"
#include "core/datasets/MarkerMapFile.h"

#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdint>

namespace {

QTemporaryDir* workDir = nullptr;

void exec(sqlite3* db, const QByteArray& sql)
{
    sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr);
}

QByteArray quoted(const QByteArray& text)
{
    QByteArray inner = text;
    inner.replace('\'', "''");
    return '\'' + inner + '\'';
}

// One value of a record in the storage class the input picks.
void bindValue(sqlite3_stmt* statement, int index, FuzzByteSource& in)
{
    static const char* texts[] = {"1", "X", "chr2", "A", "-", "ACGT", "", "12"};
    const uint8_t mode = in.byte();
    switch (mode % 5) {
    case 0:
        sqlite3_bind_null(statement, index);
        break;
    case 1:
        sqlite3_bind_int64(statement, index, mode & 0x80 ? in.int32() : mode >> 3);
        break;
    case 2:
        sqlite3_bind_double(statement, index, double(in.int32()) / 7.0);
        break;
    case 3:
        sqlite3_bind_text(statement, index, texts[(mode >> 3) % 8], -1, SQLITE_STATIC);
        break;
    default: {
        const QByteArray text = in.text(10);
        sqlite3_bind_text(statement, index, text.constData(), text.size(), SQLITE_TRANSIENT);
        break;
    }
    }
}

bool writeMap(const QString& path, FuzzByteSource& in, int* fieldCount)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; BEGIN;"
             "CREATE TABLE meta_data (table_name TEXT, name TEXT, value TEXT, aux BLOB);"
             "INSERT INTO meta_data VALUES ('DSF', 'name', 'Fuzz', NULL);"
             "CREATE TABLE MM (id INTEGER PRIMARY KEY AUTOINCREMENT, snp TEXT, chromosome TEXT, position INT);"
             "INSERT INTO meta_data VALUES ('MM', 'marker_map', 'Fuzz', NULL);");
    // Aux fields: names from a small set (so that "Stop", "reference" and
    // "End Position" turn up) or from the input.
    static const char* names[] = {"Stop", "reference", "Gene End Position", "score", "snp", "a\"b", "x'y"};
    const int aux = in.byte() % 5;
    QList<QByteArray> fields;
    for (int f = 0; f < aux; ++f) {
        const uint8_t pick = in.byte();
        QByteArray name = pick < 200 ? QByteArray(names[pick % 7]) : in.text(8);
        name.replace('\'', "");
        fields << name;
        exec(db, "ALTER TABLE 'MM' ADD COLUMN " + quoted(name) + ";");
        exec(db, "INSERT INTO meta_data VALUES ('MM', 'aux_field', " + quoted(name) + ", NULL);");
    }
    // Width rows, some of them not numbers or for fields that do not exist.
    const int widths = in.byte() % 4;
    for (int w = 0; w < widths; ++w) {
        const uint8_t pick = in.byte();
        const QByteArray field = pick % 3 == 0 || fields.isEmpty() ? QByteArray("chromosome")
                                                                   : fields[pick % fields.size()];
        const QByteArray width = pick & 0x80 ? in.text(4) : QByteArray::number(in.byte());
        exec(db, "INSERT INTO meta_data VALUES ('MM', 'field_max_char_width', " + quoted(field) + ", " +
                     quoted(width) + ");");
    }
    QByteArray sql = "INSERT OR REPLACE INTO MM (id, snp, chromosome, position";
    for (const QByteArray& name : fields)
        sql += ", " + quoted(name);
    sql += ") VALUES (?, ?, ?, ?";
    for (int f = 0; f < fields.size(); ++f)
        sql += ", ?";
    sql += ");";
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr);
    const int records = in.byte() % 48;
    for (int r = 0; r < records && statement; ++r) {
        const uint8_t idMode = in.byte();
        sqlite3_bind_int64(statement, 1, idMode < 240 ? r + 1 : idMode < 250 ? r + idMode - 244 : in.int32());
        for (int k = 2; k <= 4 + fields.size(); ++k)
            bindValue(statement, k, in);
        sqlite3_step(statement);
        sqlite3_reset(statement);
    }
    sqlite3_finalize(statement);
    exec(db, "COMMIT;");
    *fieldCount = 2 + fields.size() + 1;
    return sqlite3_close(db) == SQLITE_OK;
}

void readMap(const QString& path, bool detectTypes)
{
    MarkerMapFile file;
    QString error;
    if (!file.open(path, detectTypes, &error))
        return;
    for (int field = 0; field < file.fieldCount() + 1; ++field) {
        file.fieldMaxCharWidth(field);
        ColumnBlockHold block(file.readColumn(field));
        for (int m = -1; m <= file.markerCount(); ++m) {
            file.valueText(field, m);
            file.intValue(field, m);
        }
    }
    {
        ColumnBlockHold ends(file.endPositionColumn());
        ColumnBlockHold snps(file.markerNameColumn());
    }
    for (int m = 0; m < file.markerCount(); ++m)
        file.endPositionValue(m);
    file.writeCacheFile();
    file.close();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!workDir)
        workDir = new QTemporaryDir;
    const QString path = workDir->filePath("map.mm");
    QFile::remove(path);
    QFile::remove(path + QStringLiteral(".cache"));
    FuzzByteSource in(data, size);
    int fields = 0;
    if (!writeMap(path, in, &fields))
        return 0;
    const bool detectTypes = in.byte() % 4 != 0;
    readMap(path, detectTypes);
    readMap(path, detectTypes); // again, now with the side file it wrote
    return 0;
}
