#pragma once

#include "impute/io/model/ByteSpan.h"
#include "impute/io/model/Marker.h"
#include "impute/io/model/PackedBits.h"
#include "impute/io/model/SampleSet.h"

#include <QByteArray>
#include <QString>

struct StreamRecord;
struct TargetFlags;

// A marker plus every sample's two allele codes, bitsPerAllele bits each.
class RefRecordData : public MarkerData {
public:
    RefRecordData() = default;
    RefRecordData(const RefRecordData&) = default;
    MarkerData* clone() const override;

    // Fills marker fields and bit arrays from a host record; target is this
    // same object when it is a target record (missing and phase bits too).
    // Bad host data fails, with a message in *error when error is set, and
    // leaves the record unchanged.
    bool fill(const StreamRecord& record, TargetFlags* target, QString* error);

    int code1(int s) const { return readBitField(firstBits(), s * bitsPerAllele, bitsPerAllele); }
    int code2(int s) const { return readBitField(secondBits(), s * bitsPerAllele, bitsPerAllele); }
    const uchar* firstBits() const { return alleleBits.constData(); }
    const uchar* secondBits() const { return firstBits() + secondOffset; }

    // Bytes of each allele array: where the second starts.
    int secondOffset = 0;
    SampleSet samples;
    // Both allele arrays in one span, each of the same whole number of
    // bytes: a panel holds a window's worth of these at once.
    ByteSpan alleleBits;
};

// Packed genotypes of one reference marker; a RefRecord is a Marker.
class RefRecord : public Marker {
public:
    RefRecord();
    explicit RefRecord(const SampleSet& samples);

    // Fills the record. On bad host data (per-sample vectors shorter than the
    // sample set, allele codes outside the allele list, a missing allele) it
    // returns false, with a message in *error when error is set; the reader
    // decides what the run does then.
    bool fromStreamRecord(const StreamRecord& record, QString* error = nullptr);

    const SampleSet& samples() const { return data()->samples; }
    int nSamples() const { return data()->samples.size(); }

    int allele1(int sample) const
    {
        Q_ASSERT(sample >= 0 && sample < nSamples());
        return data()->code1(sample);
    }
    int allele2(int sample) const
    {
        Q_ASSERT(sample >= 0 && sample < nSamples());
        return data()->code2(sample);
    }
    int allele(int haplotype) const
    {
        return (haplotype & 1) ? allele2(haplotype >> 1) : allele1(haplotype >> 1);
    }
    // 1.0 when the sample's ordered alleles are (allele1, allele2), else 0.0.
    float gl(int sample, int allele1, int allele2) const;

    // Every sample's first (second) allele code in place, bitsPerAllele bits
    // each from bit s * bitsPerAllele (the layout of PackedBits.h).
    const uchar* allele1Bits() const { return data()->firstBits(); }
    const uchar* allele2Bits() const { return data()->secondBits(); }

private:
    const RefRecordData* data() const { return static_cast<const RefRecordData*>(d.constData()); }
};

Q_DECLARE_TYPEINFO(RefRecord, Q_MOVABLE_TYPE);
