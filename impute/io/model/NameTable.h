#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>

// Dense name-to-index table: indices start at 0 in order of first sight and
// never change. Written on the main thread only, between engine passes.
class NameTable {
public:
    int indexOf(const QByteArray& name);
    int lookup(const QByteArray& name) const;
    // Empty for an index that is not in the table.
    QByteArray name(int index) const;
    int count() const { return m_names.size(); }

private:
    QMap<QByteArray, int> m_indices;
    QList<QByteArray> m_names;
};
