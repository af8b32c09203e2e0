#pragma once

#include <QJsonObject>
#include <QString>


// The machine-readable account of one run, written on request. A summary
// can be put in place in two steps: prepare() writes it all beside its final
// name, so that a run checks it can be written before it commits its output,
// and commit() renames it over the old one.
class RunSummary
{
public:
    RunSummary();
    ~RunSummary();

    void set(const QString& key, const QJsonValue& value) { m_object.insert(key, value); }
    void remove(const QString& key) { m_object.remove(key); }
    QJsonValue value(const QString& key) const { return m_object.value(key); }
    // The text as written; also what an interruption writes later.
    QByteArray text() const;

    bool write(const QString& path, QString* error);
    bool prepare(const QString& path, QString* error);
    bool isPrepared() const { return !m_preparedPath.isEmpty(); }
    bool commit(QString* error);
    void cancel();

private:
    QJsonObject m_object;
    QString m_preparedPath;
    QString m_temporary; // the prepared text, under a hidden name beside the summary
};
