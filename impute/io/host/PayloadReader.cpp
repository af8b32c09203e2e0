/*
 * Walks through a payload from a given offset, with take as the one place that checks the
 * remaining bytes and moves the offset. The typed reads build on it, and readCount also tests a
 * element count before its vector or list is sized. Once a read has failed, all later ones fail
 * too, so callers can chain reads and test the result once.
 */
#include "impute/io/host/PayloadReader.h"

#include <QtEndian>

namespace {
// QDataStream writes a null QByteArray as this length.
constexpr quint32 nullLength = 0xFFFFFFFFu;
}  // namespace

PayloadReader::PayloadReader(const QByteArray& payload, qint64 offset)
    : m_payload(payload), m_offset(offset)
{
}

bool PayloadReader::take(qint64 bytes, const char** data)
{
    // A refused read leaves the offset where it was, but the flag makes the failure permanent.
    if (m_failed || bytes < 0 || bytes > remaining()) {
        m_failed = true;
        return false;
    }
    *data = m_payload.constData() + m_offset;
    m_offset += bytes;
    return true;
}

bool PayloadReader::readCount(qint64 elementSize, quint32* count)
{
    const char* data;
    if (!take(4, &data))
        return false;
    *count = qFromLittleEndian<quint32>(data);
    // The product is taken in 64 bits: a count of 0x40000000 with 4-byte elements would wrap to 0
    // in 32 bits and pass.
    if (qint64(*count) * elementSize > remaining()) {
        m_failed = true;
        return false;
    }
    return true;
}

bool PayloadReader::readInt32(qint32* value)
{
    const char* data;
    if (!take(4, &data))
        return false;
    *value = qFromLittleEndian<qint32>(data);
    return true;
}

bool PayloadReader::readByteArray(QByteArray* value)
{
    const char* data;
    if (!take(4, &data))
        return false;
    const quint32 length = qFromLittleEndian<quint32>(data);
    // A null array is a successful read that takes only its 4 length bytes.
    if (length == nullLength) {
        *value = QByteArray();
        return true;
    }
    if (!take(length, &data))
        return false;
    *value = QByteArray(data, int(length));
    return true;
}

bool PayloadReader::readByteArrayList(QList<QByteArray>* values)
{
    quint32 count;
    // Each element takes at least its 4-byte length.
    if (!readCount(4, &count))
        return false;
    values->clear();
    values->reserve(int(count));
    for (quint32 i = 0; i < count; ++i) {
        QByteArray value;
        if (!readByteArray(&value))
            return false;
        values->append(value);
    }
    return true;
}

bool PayloadReader::readIntVector(QVector<int>* values)
{
    quint32 count;
    const char* data;
    if (!readCount(4, &count) || !take(qint64(count) * 4, &data))
        return false;
    // The count has already been checked against the payload, so this allocation is bounded by the
    // bytes received.
    values->resize(int(count));
    qFromLittleEndian<qint32>(data, count, values->data());
    return true;
}

bool PayloadReader::readBoolVector(QVector<bool>* values)
{
    quint32 count;
    const char* data;
    if (!readCount(1, &count) || !take(count, &data))
        return false;
    values->resize(int(count));
    // Each flag takes one byte, and a nonzero value reads as true.
    for (quint32 i = 0; i < count; ++i)
        (*values)[int(i)] = data[i] != 0;
    return true;
}
