#pragma once

#include <QVector>
#include <QtGlobal>

// Read-only array of non-negative graph indices (nodes, edges, offsets,
// symbols). Stored as 16-bit values while every value fits, which keeps
// ordinary levels compact; a level past 65,535 edges is stored with 32-bit
// values instead of overflowing.
class DagIndexArray
{
public:
    DagIndexArray() = default;
    explicit DagIndexArray(const QVector<int>& values);

    int size() const { return m_wide ? m_wideValues.size() : m_values.size(); }
    int at(int i) const { return m_wide ? int(m_wideValues.at(i)) : int(m_values.at(i)); }
    bool isWide() const { return m_wide; }
    // The 16-bit values themselves; only for an array that is not wide.
    const quint16* narrowData() const { return m_values.constData(); }

    static const int narrowLimit = 65535;

private:
    QVector<quint16> m_values;
    QVector<quint32> m_wideValues;
    bool m_wide = false;
};
