#pragma once

#include "impute/io/model/RefRecord.h"
#include "impute/io/model/SampleHapPairs.h"

// The reference panel of one window: alleles straight from its records.
class RefHapPairs : public SampleHapPairs {
public:
    RefHapPairs() = default;
    RefHapPairs(const SampleSet& samples, const QList<RefRecord>& records);
    // With the records' markers already listed (a reader's window): the
    // list is shared, not built a second time.
    RefHapPairs(const SampleSet& samples, const QList<RefRecord>& records, const MarkerList& markers);
    ~RefHapPairs() override;

    const QList<RefRecord>& records() const { return m_records; }

    int allele1(int marker, int sample) const override { return m_records.at(marker).allele1(sample); }
    int allele2(int marker, int sample) const override { return m_records.at(marker).allele2(sample); }
    int allele(int marker, int haplotype) const override { return m_records.at(marker).allele(haplotype); }

private:
    QList<RefRecord> m_records;
};
