/*
 * Builds small DSF files for the tests through DsfWriter and changes finished files, or creates
 * plain databases, by running SQL on them directly.
 */
#include "DsfFixtures.h"

#include <sqlite3.h>

QString writeDsfFixture(const QString& path, int rows, const std::function<void(DsfWriter&)>& body)
{
    DsfWriter writer(path, QStringLiteral("Fixture"), rows);
    if (!writer.isOpen())
        return QString();
    QVector<QByteArray> labels;
    for (int i = 0; i < rows; ++i)
        labels.append("r" + QByteArray::number(i + 1));
    writer.writeRowLabels(QStringLiteral("Id"), labels, false);
    body(writer);
    // An empty string tells the caller that writing failed.
    return writer.finish() ? path : QString();
}

bool execOnFile(const QString& path, const QString& sql)
{
    sqlite3* db = nullptr;
    // The unix-none VFS takes no file locks, and the CREATE flag lets tests start a new database.
    bool ok = sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, "unix-none") == SQLITE_OK &&
              sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}
