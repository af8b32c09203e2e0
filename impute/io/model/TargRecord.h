#pragma once

#include "impute/io/model/RefRecord.h"
#include "impute/io/model/TargetFlags.h"

class FamilyTable;

class TargRecordData : public RefRecordData, public TargetFlags {
public:
    TargRecordData() = default;
    TargRecordData(const TargRecordData&) = default;
    MarkerData* clone() const override;

    int allele1(int s) const { return flag(s, Missing1) ? -1 : code1(s); }
    int allele2(int s) const { return flag(s, Missing2) ? -1 : code2(s); }
};

// Packed genotypes of one target marker with missing and phase bits per
// sample; a TargRecord is a Marker.
class TargRecord : public Marker {
public:
    TargRecord();
    explicit TargRecord(const SampleSet& samples);

    // As RefRecord::fromStreamRecord; missing alleles (-1) are allowed here.
    bool fromStreamRecord(const StreamRecord& record, QString* error = nullptr);

    const SampleSet& samples() const { return data()->samples; }
    int nSamples() const { return data()->samples.size(); }

    // -1 when missing.
    int allele1(int sample) const
    {
        Q_ASSERT(sample >= 0 && sample < nSamples());
        return data()->allele1(sample);
    }
    int allele2(int sample) const
    {
        Q_ASSERT(sample >= 0 && sample < nSamples());
        return data()->allele2(sample);
    }
    int allele(int haplotype) const
    {
        return (haplotype & 1) ? allele2(haplotype >> 1) : allele1(haplotype >> 1);
    }
    bool isPhased(int sample) const
    {
        Q_ASSERT(sample >= 0 && sample < nSamples());
        return data()->flag(sample, TargRecordData::Phased);
    }
    // Every sample phased and no allele missing when the record was filled.
    bool isCompleteAndPhased() const { return data()->completeAndPhased; }

    // 1.0 or 0.0: whether the ordered genotype (allele1, allele2) fits the
    // sample's call, its phase and its missing alleles.
    float gl(int sample, int allele1, int allele2) const;
    // gl(sample, a1, a2) into cells[a1 * nAlleles + a2] for every a1, a2 <
    // nAlleles, the sample's call read once.
    void fillLikelihoods(int sample, int nAlleles, float* cells) const;

    // Clears the phase of every duo and trio member; an inconsistent family
    // has all its members set missing and its offspring added to the table's
    // pending errors.
    void checkMendel(FamilyTable& families);

private:
    const TargRecordData* data() const { return static_cast<const TargRecordData*>(d.constData()); }
    TargRecordData* writableData() { return static_cast<TargRecordData*>(d.data()); }
};

Q_DECLARE_TYPEINFO(TargRecord, Q_MOVABLE_TYPE);
