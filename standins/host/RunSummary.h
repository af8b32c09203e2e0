#pragma once

#include <QJsonObject>
#include <QString>

// The machine-readable account of one run, written on request.
class RunSummary
{
public:
    void set(const QString& key, const QJsonValue& value) { m_object.insert(key, value); }
    QJsonValue value(const QString& key) const { return m_object.value(key); }
    bool write(const QString& path, QString* error) const;

private:
    QJsonObject m_object;
};
