#include "tests/support/HostPayloads.h"

#include <QBuffer>

QByteArray hostBytes(const std::function<void(QDataStream&)>& write)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QDataStream stream(&buffer);
    stream.setByteOrder(QDataStream::LittleEndian);
    write(stream);
    buffer.close();
    return bytes;
}

QByteArray samplesPayload(const QList<QByteArray>& names)
{
    return hostBytes([&](QDataStream& out) {
        out << qint32(names.size());
        for (const QByteArray& name : names)
            out << name;
    });
}

QByteArray pedigreePayload(const QList<PedigreeEntry>& entries)
{
    return hostBytes([&](QDataStream& out) {
        out << qint32(entries.size());
        for (const PedigreeEntry& entry : entries)
            out << entry.sample << entry.father << entry.mother;
    });
}

QByteArray recordsPayload(const QList<StreamRecord>& records)
{
    return hostBytes([&](QDataStream& out) {
        out << qint32(records.size());
        for (const StreamRecord& r : records)
            out << r.chrom << qint32(r.pos) << r.id << r.alleles << r.allele1 << r.allele2
                << r.phased;
    });
}

QByteArray noMoreRecords()
{
    return hostBytes([](QDataStream& out) { out << qint32(0); });
}

StreamRecord hostRecord(const QByteArray& chrom, qint32 pos, const QList<QByteArray>& alleles,
                        const QList<SampleCall>& calls, const QByteArray& id)
{
    StreamRecord record;
    record.chrom = chrom;
    record.pos = pos;
    record.id = id;
    record.alleles = alleles;
    for (const SampleCall& call : calls) {
        record.allele1.append(call.a1);
        record.allele2.append(call.a2);
        record.phased.append(call.phased);
    }
    return record;
}
