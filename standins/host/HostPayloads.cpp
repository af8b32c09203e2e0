/*
 * Turns the host's data into the byte arrays sent to the worker. Sample names and pedigree triples
 * go through a QDataStream, while variant records are laid out by hand in the same format. Since
 * the number of records is known only at the end, a records payload begins with a four-byte count
 * that stays 0 until the payload is taken.
 */
#include "standins/host/HostPayloads.h"

#include <QDataStream>
#include <QIODevice>
#include <QtEndian>

#include <cstring>

static QDataStream& littleEndian(QDataStream& stream)
{
    stream.setByteOrder(QDataStream::LittleEndian);
    return stream;
}

QByteArray encodeSamples(const QList<QByteArray>& names)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    littleEndian(stream) << qint32(names.size());
    for (const QByteArray& name : names)
        stream << name;
    return bytes;
}

QByteArray encodePedigree(const QList<Pedigree::Triple>& triples)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    littleEndian(stream) << qint32(triples.size());
    for (const Pedigree::Triple& triple : triples)
        stream << triple.sample << triple.father << triple.mother;
    return bytes;
}

QByteArray encodeRecords(const QList<HostRecord>& records)
{
    RecordsPayload payload;
    for (const HostRecord& record : records)
        payload.append(record);
    return payload.take();
}

namespace {

// QDataStream's layouts written straight into the bytes: a device write per
// value cost more than reading the VCF record.
void putInt(QByteArray& bytes, quint32 value)
{
    char le[4];
    qToLittleEndian(value, le);
    bytes.append(le, 4);
}

// A null array is the length 0xffffffff and no data, an empty one the length 0, so the reader can
// tell them apart. The value "chr1" gives 04 00 00 00 and then its four characters.
void putBytes(QByteArray& bytes, const QByteArray& value)
{
    if (value.isNull()) {
        putInt(bytes, 0xffffffffu);
        return;
    }
    putInt(bytes, quint32(value.size()));
    bytes.append(value);
}

// The pointer holds only until the array changes again, as a later append may move the data.
char* grow(QByteArray& bytes, int extra)
{
    const int at = bytes.size();
    bytes.resize(at + extra);
    return bytes.data() + at;
}

void putInts(QByteArray& bytes, const QVector<int>& values)
{
    putInt(bytes, quint32(values.size()));
    char* out = grow(bytes, 4 * values.size());
    for (int value : values) {
        qToLittleEndian(qint32(value), out);
        out += 4;
    }
}

void putBools(QByteArray& bytes, const QVector<bool>& values)
{
    putInt(bytes, quint32(values.size()));
    char* out = grow(bytes, values.size());
    for (bool value : values)
        *out++ = value ? 1 : 0;
}

}  // namespace

RecordsPayload::RecordsPayload()
{
    putInt(m_bytes, 0);
}

// The order of these fields is the format itself: the reader has no tags to go by.
void RecordsPayload::append(const HostRecord& record)
{
    putBytes(m_bytes, record.chrom);
    putInt(m_bytes, quint32(record.pos));
    putBytes(m_bytes, record.id);
    putInt(m_bytes, quint32(record.alleles.size()));
    for (const QByteArray& allele : record.alleles)
        putBytes(m_bytes, allele);
    putInts(m_bytes, record.allele1);
    putInts(m_bytes, record.allele2);
    putBools(m_bytes, record.phased);
    ++m_count;
}

QByteArray RecordsPayload::take()
{
    // The count overwrites the first four bytes in place. With no record appended they stay 0.
    qToLittleEndian(qint32(m_count), m_bytes.data());
    QByteArray bytes = std::move(m_bytes);
    m_bytes = QByteArray();
    m_count = 0;
    // The next payload needs its four count bytes before any record, or the next take() would
    // write over record data.
    putInt(m_bytes, 0);
    return bytes;
}
