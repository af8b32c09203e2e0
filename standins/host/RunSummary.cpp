#include "standins/host/RunSummary.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>

RunSummary::RunSummary() = default;
RunSummary::~RunSummary() = default;

QByteArray RunSummary::text() const
{
    return QJsonDocument(m_object).toJson();
}

static QString cannotWrite(const QString& path, const QFileDevice& file)
{
    return QString("cannot write the summary %1: %2").arg(path, file.errorString());
}

bool RunSummary::write(const QString& path, QString* error)
{
    const QFileInfo info(path);
    if (info.exists() && !info.isFile()) {
        // A device or pipe (such as /dev/stdout) cannot be replaced by a rename.
        const QByteArray bytes = text();
        QFile file(path);
        if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush())
            return true;
        *error = cannotWrite(path, file);
        return false;
    }
    return prepare(path, error) && commit(error);
}

// Flushed before the rename: a full disk shows there, and the old summary
// stays whole, not replaced by an empty file.
bool RunSummary::prepare(const QString& path, QString* error)
{
    cancel();
    const QFileInfo info(path);
    if (info.exists() && !info.isFile()) {
        // Written directly at commit: nothing to check beforehand.
        m_preparedPath = path;
        return true;
    }
    const QByteArray bytes = text();
    auto file = std::make_unique<QSaveFile>(path);
    if (!file->open(QIODevice::WriteOnly) || file->write(bytes) != bytes.size() || !file->flush()) {
        *error = cannotWrite(path, *file);
        file->cancelWriting();
        return false;
    }
    m_preparedPath = path;
    m_prepared = std::move(file);
    return true;
}

bool RunSummary::commit(QString* error)
{
    const QString path = m_preparedPath;
    m_preparedPath.clear();
    if (!m_prepared)
        return path.isEmpty() || write(path, error);
    std::unique_ptr<QSaveFile> file = std::move(m_prepared);
    if (file->commit())
        return true;
    *error = cannotWrite(path, *file);
    return false;
}

void RunSummary::cancel()
{
    if (m_prepared)
        m_prepared->cancelWriting();
    m_prepared.reset();
    m_preparedPath.clear();
}
