#include "standins/host/HostPayloads.h"

#include <QDataStream>
#include <QIODevice>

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
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    littleEndian(stream) << qint32(records.size());
    for (const HostRecord& r : records)
        stream << r.chrom << r.pos << r.id << r.alleles << r.allele1 << r.allele2 << r.phased;
    return bytes;
}
