/*
 * Checks a host record and packs its allele codes into two bit arrays, one for the samples' first
 * alleles and one for their second. All validation comes before the first field is written, which
 * is what lets a failed fill leave the record as it was. The sample set must be in place
 * beforehand, since its size decides how many genotypes are read. A target record also passes its
 * flags, which receive missing and phase bits in the same pass.
 */
#include "impute/io/model/RefRecord.h"

#include "impute/io/model/ChromosomeRegistry.h"
#include "impute/io/model/SharedAlleles.h"
#include "impute/io/model/StreamRecord.h"
#include "impute/io/model/TargetFlags.h"

MarkerData* RefRecordData::clone() const
{
    // Copy on write sees only a MarkerData; without this override a detach would drop the samples
    // and allele bits.
    return new RefRecordData(*this);
}

namespace {

QByteArray printableId(const StreamRecord& record)
{
    return record.id.isEmpty() ? record.chrom + ':' + QByteArray::number(record.pos) : record.id;
}

bool fail(QString* error, const QString& message)
{
    if (error)
        *error = message;
    return false;
}

}  // namespace

bool RefRecordData::fill(const StreamRecord& record, TargetFlags* target, QString* error)
{
    const int nSamples = samples.size();
    const int nAlleles = record.alleles.size();
    const QString name = QString::fromUtf8(printableId(record));
    if (record.allele1.size() < nSamples || record.allele2.size() < nSamples
        || (target && record.phased.size() < nSamples))
        return fail(error, QString("Record %1 has fewer genotypes than the %2 samples of its panel")
                               .arg(name)
                               .arg(nSamples));
    // A record without alleles still reads as allele 0 everywhere.
    const int maxCode = qMax(nAlleles, 1) - 1;
    // A missing allele, -1, passes only for a target, which has flag bits to record it.
    const int minCode = target ? -1 : 0;
    for (int s = 0; s < nSamples; ++s) {
        for (int code : {record.allele1.at(s), record.allele2.at(s)}) {
            if (code >= minCode && code <= maxCode)
                continue;
            if (code == -1)
                return fail(error, QString("Reference record %1 has a missing allele for sample %2")
                                       .arg(name, QString::fromUtf8(samples.sampleName(s))));
            return fail(error, QString("Record %1 has allele code %2 for sample %3 but %4 alleles")
                                   .arg(name)
                                   .arg(code)
                                   .arg(QString::fromUtf8(samples.sampleName(s)))
                                   .arg(nAlleles));
        }
    }

    chromosome = ChromosomeRegistry::indexOf(record.chrom);
    position = record.pos;
    id = record.id;
    alleles = SharedAlleles::of(record.alleles);
    // In 64 bits: the product alone passes the int range from 46341 alleles on.
    genotypeCount = int(qint64(nAlleles) * (nAlleles + 1) / 2);
    bitsPerAllele = Marker::bitsForAlleles(nAlleles);

    const int b = bitsPerAllele;
    // Rounding up to whole bytes lets the second array start on a byte boundary: 5 samples at 2
    // bits need 10 bits, so 2 bytes per array and 4 in all.
    const int bytesPerAllele = (nSamples * b + 7) / 8;
    ByteSpan bits = ByteSpan::allocate(2 * bytesPerAllele);
    uchar* first = bits.data();
    uchar* second = first + bytesPerAllele;
    const int flagBits = target ? TargetFlags::FlagsPerSample * nSamples : 0;
    QByteArray flags = bitBuffer(flagBits);
    bool complete = true;
    auto setFlag = [&flags](int s, TargetFlags::Flag f) {
        const int bit = TargetFlags::FlagsPerSample * s + f;
        flags.data()[bit >> 3] |= char(1 << (bit & 7));
    };
    for (int s = 0; s < nSamples; ++s) {
        const int a1 = record.allele1.at(s);
        const int a2 = record.allele2.at(s);
        if (target) {
            if (record.phased.at(s))
                setFlag(s, TargetFlags::Phased);
            else
                complete = false;
        }
        // A negative code here can only be -1 on a target; validation has already turned it down
        // for a reference, whose flag buffer is empty and must not be written.
        if (a1 < 0) {
            setFlag(s, TargetFlags::Missing1);
            complete = false;
        } else {
            writeBitField(first, s * b, b, a1);
        }
        if (a2 < 0) {
            setFlag(s, TargetFlags::Missing2);
            complete = false;
        } else {
            writeBitField(second, s * b, b, a2);
        }
    }
    alleleBits = bits;
    secondOffset = bytesPerAllele;
    if (target) {
        target->flags = toBitArray(flags, flagBits);
        target->completeAndPhased = complete;
    }
    return true;
}

RefRecord::RefRecord() : Marker(new RefRecordData) {}

RefRecord::RefRecord(const SampleSet& samples) : Marker(new RefRecordData)
{
    // The cast holds because both constructors create a RefRecordData, and clone() keeps that type
    // when the data detaches.
    static_cast<RefRecordData*>(d.data())->samples = samples;
}

bool RefRecord::fromStreamRecord(const StreamRecord& record, QString* error)
{
    // Non-const data() detaches a shared record first, so markers copied from it earlier keep
    // their old contents.
    return static_cast<RefRecordData*>(d.data())->fill(record, nullptr, error);
}

float RefRecord::gl(int sample, int allele1, int allele2) const
{
    // Order counts: a sample with alleles 0 and 1 gives 1.0 for (0, 1) but 0.0 for (1, 0). The
    // parameters hide the methods of the same name, hence this->.
    return this->allele1(sample) == allele1 && this->allele2(sample) == allele2 ? 1.0f : 0.0f;
}
