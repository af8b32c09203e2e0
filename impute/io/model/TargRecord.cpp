/*
 * Reads target genotypes as likelihoods of 0 or 1 and checks them against family relations. A call
 * is two alleles, each possibly missing, plus a phase bit, and fitsCall() is the single rule by
 * which both likelihood methods judge it. checkMendel() changes the bits of a filled record, so
 * likelihoods read afterwards reflect the cleared phase and the alleles set missing.
 */
#include "impute/io/model/TargRecord.h"

#include "impute/io/model/FamilyTable.h"

#include <QVarLengthArray>

MarkerData* TargRecordData::clone() const
{
    // Copies the full type, so a copy made through a MarkerData pointer keeps the genotypes and
    // flags that the casts in TargRecord rely on.
    return new TargRecordData(*this);
}

TargRecord::TargRecord() : Marker(new TargRecordData) {}

TargRecord::TargRecord(const SampleSet& samples) : Marker(new TargRecordData)
{
    writableData()->samples = samples;
}

bool TargRecord::fromStreamRecord(const StreamRecord& record, QString* error)
{
    TargRecordData* target = writableData();
    return target->fill(record, target, error);
}

namespace {

// Whether the ordered genotype (allele1, allele2) fits the call (x1, x2),
// either allele -1 when missing.
bool fitsCall(int x1, int x2, bool phased, int allele1, int allele2)
{
    if (x1 < 0 && x2 < 0)
        return true;
    // An unphased 0/1 fits (0, 1) and (1, 0); a phased one fits only the order given.
    if (x1 >= 0 && x2 >= 0)
        return (x1 == allele1 && x2 == allele2) || (!phased && x1 == allele2 && x2 == allele1);
    // Half a call restricts only one side: 1 with a missing second allele fits (1, 0), (1, 1) and,
    // when unphased, (0, 1) too.
    if (x1 >= 0)
        return x1 == allele1 || (!phased && x1 == allele2);
    return x2 == allele2 || (!phased && x2 == allele1);
}

}  // namespace

float TargRecord::gl(int sample, int allele1, int allele2) const
{
    return fitsCall(this->allele1(sample), this->allele2(sample), isPhased(sample), allele1,
                    allele2)
        ? 1.0f
        : 0.0f;
}

void TargRecord::fillLikelihoods(int sample, int nAlleles, float* cells) const
{
    const int x1 = allele1(sample);
    const int x2 = allele2(sample);
    const bool phased = isPhased(sample);
    // Rows are the first allele: an unphased 0/1 with two alleles fills 0, 1, 1, 0.
    for (int a1 = 0; a1 < nAlleles; ++a1)
        for (int a2 = 0; a2 < nAlleles; ++a2)
            cells[a1 * nAlleles + a2] = fitsCall(x1, x2, phased, a1, a2) ? 1.0f : 0.0f;
}

namespace {

// An allele fits a parent when it equals one of the parent's alleles or when
// any of them is missing.
bool fits(int allele, int parent1, int parent2)
{
    return allele < 0 || parent1 < 0 || parent2 < 0 || allele == parent1 || allele == parent2;
}

}  // namespace

void TargRecord::checkMendel(FamilyTable& families)
{
    TargRecordData* data = writableData();
    const int n = data->samples.size();
    // Parents and offspring can be absent from this record's samples, and a family with such a
    // member is skipped.
    auto valid = [n](int p) { return p >= 0 && p < n; };
    QList<int>& pending = families.pendingErrors();
    // The table may still hold errors from earlier records; only those added from here on belong
    // to this marker.
    const int firstPending = pending.size();
    // Clearing waits until all families are checked. A sample can be in several families, and
    // setting it missing early would make a later family look consistent.
    QVarLengthArray<int, 64> toClear;

    const QList<int>& duos = families.duos();
    for (int duo = 0; duo < duos.size(); ++duo) {
        const int p = families.duoParent(duo);
        const int o = duos.at(duo);
        if (!valid(p) || !valid(o))
            continue;
        // The phase goes even when the family is consistent.
        data->setFlag(p, TargRecordData::Phased, false);
        data->setFlag(o, TargRecordData::Phased, false);
        const int p1 = data->allele1(p), p2 = data->allele2(p);
        const int o1 = data->allele1(o), o2 = data->allele2(o);
        // A parent passes on one allele, so one shared allele is enough: parent 0/0 with offspring
        // 1/1 fails, with offspring 0/1 it passes. Any missing allele lets the duo pass.
        const bool consistent = p1 < 0 || p2 < 0 || o1 < 0 || o2 < 0 || o1 == p1 || o1 == p2
            || o2 == p1 || o2 == p2;
        if (!consistent) {
            toClear.append(p);
            pending.append(o);
        }
    }

    const QVector<int>& fathers = families.fatherPositions();
    const QVector<int>& mothers = families.motherPositions();
    for (int o : families.trios()) {
        const int f = fathers.value(o, -1);
        const int m = mothers.value(o, -1);
        if (!valid(o) || !valid(f) || !valid(m))
            continue;
        data->setFlag(f, TargRecordData::Phased, false);
        data->setFlag(m, TargRecordData::Phased, false);
        data->setFlag(o, TargRecordData::Phased, false);
        const int f1 = data->allele1(f), f2 = data->allele2(f);
        const int m1 = data->allele1(m), m2 = data->allele2(m);
        const int o1 = data->allele1(o), o2 = data->allele2(o);
        // Either offspring allele may come from the father, so both assignments are tried. Father
        // 0/0 and mother 1/1 allow 0/1 but not 0/0, since the mother has no 0 to give.
        const bool consistent = (fits(o1, f1, f2) && fits(o2, m1, m2))
            || (fits(o2, f1, f2) && fits(o1, m1, m2));
        if (!consistent) {
            toClear.append(f);
            toClear.append(m);
            pending.append(o);
        }
    }

    for (int i = firstPending; i < pending.size(); ++i)
        toClear.append(pending.at(i));
    // A sample may be listed more than once; setting its bits again changes nothing.
    for (int s : toClear) {
        data->setFlag(s, TargRecordData::Missing1, true);
        data->setFlag(s, TargRecordData::Missing2, true);
    }
}
