// The worker's decoding of host payloads and its record validation.
// Byte 0 picks the case: bit 0 keeps records without alleles, bit 1 reads
// the panel as a reference (no missing alleles), bit 2 decodes the rest as a
// sample list (bit 3: a pedigree) instead of records. Byte 1 % 8 is the
// number of samples the records are checked against.
#include "impute/io/host/HostPayloadDecoder.h"
#include "impute/io/model/RefRecord.h"
#include "impute/io/model/SampleRegistry.h"
#include "impute/io/model/SampleSet.h"
#include "impute/io/model/TargRecord.h"

#include <QDataStream>

#include <cstdint>
#include <cstdlib>

namespace {

QByteArray samplesPayload(int n)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out << qint32(n);
    for (int s = 0; s < n; ++s)
        out << QByteArray("S" + QByteArray::number(s));
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const int flags = data[0];
    const int nSamples = data[1] % 8;
    const QByteArray payload(reinterpret_cast<const char*>(data + 2), int(size - 2));
    const bool reference = flags & 2;
    HostPayloadDecoder decoder("fuzz.vcf", flags & 1, !reference);
    QString error;
    if (flags & 4) {
        const bool pedigree = flags & 8;
        if (!decoder.decodeNames(payload, pedigree ? "READ_PEDIGREE" : "READ_SAMPLES", pedigree ? 3 : 1, &error)
            && error.isEmpty())
            abort();
        if (decoder.sampleNames().size() != decoder.count())
            abort();
        return 0;
    }
    if (nSamples > 0 && !decoder.decodeNames(samplesPayload(nSamples), "READ_SAMPLES", 1, &error))
        abort();
    SampleSet samples;
    for (const QByteArray& name : decoder.sampleNames())
        samples.add(SampleRegistry::indexOf(name));
    qint32 count = 0;
    QList<StreamRecord> records;
    if (!decoder.decodeRecords(payload, &count, &records, &error)) {
        if (error.isEmpty() || !records.isEmpty())
            abort();
        return 0;
    }
    if (records.size() > count)
        abort();
    // Records that pass decoding must also pass the model's own check.
    for (const StreamRecord& stream : records) {
        if (reference) {
            RefRecord record(samples);
            if (!record.fromStreamRecord(stream, &error))
                continue;
            for (int h = 0; h < 2 * record.nSamples(); ++h)
                if (record.allele(h) < 0 || record.allele(h) >= qMax(1, stream.alleles.size()))
                    abort();
        } else {
            TargRecord record(samples);
            if (!record.fromStreamRecord(stream, &error))
                continue;
            for (int h = 0; h < 2 * record.nSamples(); ++h)
                if (record.allele(h) < -1 || record.allele(h) >= qMax(1, stream.alleles.size()))
                    abort();
        }
    }
    return 0;
}
