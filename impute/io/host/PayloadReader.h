#pragma once

#include <QByteArray>
#include <QDataStream>
#include <QList>
#include <QVector>

// Reads a host payload laid out as a little-endian QDataStream at the
// default version. Every length and element count is checked against the
// bytes that remain before anything is allocated; a read that does not fit
// fails and leaves the reader failed.
class PayloadReader {
public:
    explicit PayloadReader(const QByteArray& payload, qint64 offset = 0);

    bool readInt32(qint32* value);
    bool readByteArray(QByteArray* value);
    bool readByteArrayList(QList<QByteArray>* values);
    bool readIntVector(QVector<int>* values);
    bool readBoolVector(QVector<bool>* values);

    bool hasFailed() const { return m_failed; }
    qint64 remaining() const { return m_payload.size() - m_offset; }
    qint64 offset() const { return m_offset; }

private:
    bool take(qint64 bytes, const char** data);
    bool readCount(qint64 elementSize, quint32* count);

    QByteArray m_payload;
    qint64 m_offset = 0;
    bool m_failed = false;
};
