/*
 * Writes the summary's JSON in two steps: prepare puts the text into a temporary file beside the
 * path, and commit renames that file over it. m_temporary names the file for as long as this
 * object has to remove it, and cancel does so after a failure or when prepare is called again.
 * InterruptWatch is given the same name and must be kept in step with it.
 */
#include "standins/host/RunSummary.h"

#include "standins/host/FilePaths.h"
#include "standins/host/InterruptWatch.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryFile>

#include <cstdio>
#include <unistd.h>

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
    return prepare(path, error) && commit(error);
}

// Flushed before the rename: a full disk shows there, and the old summary
// stays whole, not replaced by an empty file.
bool RunSummary::prepare(const QString& path, QString* error)
{
    cancel();
    const QFileInfo info(path);
    const QByteArray bytes = text();
    QTemporaryFile file(hiddenBeside(path, ".XXXXXX.summary"));
    // The file object ends with this method, but its file has to last until commit.
    file.setAutoRemove(false);
    if (!file.open()) {
        *error = cannotWrite(path, file);
        return false;
    }
    m_temporary = file.fileName();
    InterruptWatch::setSummaryTemporary(m_temporary);
    // A temporary file starts out readable by its owner only; the rename would pass that on to the
    // summary.
    const QFileDevice::Permissions usual = QFileDevice::ReadOwner | QFileDevice::WriteOwner
        | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    if (file.write(bytes) != bytes.size() || !file.flush() || fsync(file.handle()) != 0
        || !file.setPermissions(info.exists() ? QFile::permissions(path) : usual)) {
        *error = cannotWrite(path, file);
        cancel();
        return false;
    }
    m_preparedPath = path;
    return true;
}

bool RunSummary::commit(QString* error)
{
    const QString path = m_preparedPath;
    m_preparedPath.clear();
    // With nothing prepared there is nothing to rename, and that counts as success.
    if (m_temporary.isEmpty())
        return true;
    const bool renamed
        = std::rename(QFile::encodeName(m_temporary).constData(), QFile::encodeName(path).constData()) == 0;
    // Cleared so that the cancel below has no file to remove and only resets the rest; after a
    // failed rename it deletes the temporary file.
    if (renamed)
        m_temporary.clear();
    else
        *error = QString("cannot write the summary %1: cannot rename %2 to it").arg(path, m_temporary);
    cancel();
    return renamed;
}

void RunSummary::cancel()
{
    if (!m_temporary.isEmpty())
        QFile::remove(m_temporary);
    m_temporary.clear();
    InterruptWatch::setSummaryTemporary(QString());
    m_preparedPath.clear();
}
