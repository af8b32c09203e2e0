#include "standins/host/RunSummary.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>

bool RunSummary::write(const QString& path, QString* error) const
{
    const QByteArray text = QJsonDocument(m_object).toJson();
    const QFileInfo info(path);
    bool ok;
    if (info.exists() && !info.isFile()) {
        // A device or pipe (such as /dev/stdout) cannot be replaced by a rename.
        QFile file(path);
        ok = file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.flush();
    } else {
        // Written beside the final name and renamed, so the old summary stays
        // whole until the new one is.
        QSaveFile file(path);
        ok = file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit();
    }
    if (!ok)
        *error = QString("cannot write the summary %1").arg(path);
    return ok;
}
