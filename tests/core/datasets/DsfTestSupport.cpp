/*
 * Gives the data set tests a second look at a written file that does not pass through the
 * project's own reader. SQL goes through a fresh read-only SQLite connection for every call, with
 * rawValue and rawBlob as narrowing steps on top of rawRows, while checkDsfFile hands the file to
 * a Python script in a separate process. No state is kept between calls.
 */
#include "DsfTestSupport.h"

#include <sqlite3.h>

#include <QCryptographicHash>
#include <QProcess>

QVector<QVariantList> rawRows(const QString& path, const QString& sql)
{
    QVector<QVariantList> rows;
    sqlite3* db = nullptr;
    // The unix-none VFS takes no file locks, so a lock held by another connection does not block
    // this read. SQLite can hand back a handle even when the open fails, so it is closed on that
    // path too.
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, "unix-none") != SQLITE_OK) {
        sqlite3_close(db);
        return rows;
    }
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt, nullptr) == SQLITE_OK) {
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            QVariantList row;
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                switch (sqlite3_column_type(stmt, i)) {
                case SQLITE_NULL:
                    row.append(QVariant());
                    break;
                case SQLITE_INTEGER:
                    row.append(QVariant(qlonglong(sqlite3_column_int64(stmt, i))));
                    break;
                case SQLITE_FLOAT:
                    row.append(QVariant(sqlite3_column_double(stmt, i)));
                    break;
                // Text and blobs both come back as raw bytes, embedded NULs included. SQLite
                // returns a null pointer for a zero-length blob, and the empty literal turns that
                // into an empty array, distinct from SQL NULL.
                default: {
                    const char* data = static_cast<const char*>(sqlite3_column_blob(stmt, i));
                    row.append(QVariant(QByteArray(data ? data : "", sqlite3_column_bytes(stmt, i))));
                }
                }
            }
            rows.append(row);
        }
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return rows;
}

QVariant rawValue(const QString& path, const QString& sql)
{
    const QVector<QVariantList> rows = rawRows(path, sql);
    return rows.isEmpty() || rows[0].isEmpty() ? QVariant() : rows[0][0];
}

QByteArray rawBlob(const QString& path, const QString& sql)
{
    return rawValue(path, sql).toByteArray();
}

QString checkDsfFile(const QString& path, bool chainedDigests)
{
    QProcess process;
    QStringList arguments{QStringLiteral(DSF_CHECK_SCRIPT), path};
    if (chainedDigests)
        arguments << QStringLiteral("--chained-md5");
    process.start(QStringLiteral("/usr/bin/python3"), arguments);
    // Also false when the interpreter could not be started.
    if (!process.waitForFinished(60000))
        return QStringLiteral("checker did not finish");
    const QString out = QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
    if (process.exitCode() != 0 && out.isEmpty())
        return QStringLiteral("checker failed");
    return process.exitCode() == 0 ? QString() : out;
}

QByteArray md5Hex(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex();
}
