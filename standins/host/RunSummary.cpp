#include "standins/host/RunSummary.h"

#include <QJsonDocument>
#include <QSaveFile>

bool RunSummary::write(const QString& path, QString* error) const
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)
        || file.write(QJsonDocument(m_object).toJson()) < 0 || !file.commit()) {
        *error = QString("cannot write the summary %1").arg(path);
        return false;
    }
    return true;
}
