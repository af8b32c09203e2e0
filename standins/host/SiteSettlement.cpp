/*
 * Settles which target records of one chromosome position stand for which reference records there,
 * and in what order they are served. settleSite() lets records claim reference records in three
 * passes, with merge() folding split records into one, and keeps the outcome only if
 * workerMatches(), which plays through the worker's single pass, counts no fewer matches than for
 * the order read. splitCalls() goes the other way and turns a merged record's calls back into an
 * original's alleles. Merging and splitting both spell alleles through asReferenceWrites(), so
 * their indexes agree.
 */
#include "standins/host/SiteSettlement.h"

#include "standins/host/MarkerAccount.h"

#include <algorithm>

namespace {

// Stands for itself: one original, so merged() is false.
ServedTarget alone(const HostRecord& record)
{
    ServedTarget served;
    served.record = record;
    served.originals = {record};
    return served;
}

// A record's alleles written as the reference record writes its REF: a
// split of TG>CG,T may read T>C, its REF shortened to the bases that differ.
AlleleList asReferenceWrites(const AlleleList& alleles, const AlleleList& reference)
{
    const QByteArray& ref = reference.first();
    if (alleles.isEmpty() || alleles.first().size() >= ref.size() || !ref.startsWith(alleles.first()))
        return alleles;
    // With reference TG>CG,T and a record T>C, the suffix is G and the record becomes TG>CG. A
    // record whose REF is as long as the reference's, or does not begin it, comes back unchanged.
    const QByteArray suffix = ref.mid(alleles.first().size());
    AlleleList padded;
    for (const QByteArray& allele : alleles)
        padded.append(allele + suffix);
    return padded;
}

// The allele one record names at one slot, as an index into the reference
// record; -1 missing, 0 REF.
int referenceAllele(const HostRecord& record, int code, const AlleleList& reference)
{
    if (code <= 0)
        return code;
    // For T>C against TG>CG,T, code 1 is padded to CG and gives index 1. An ALT the reference
    // lacks gives -1 and so reads as missing; allelesWithin() keeps such records out beforehand.
    return int(reference.indexOf(asReferenceWrites(record.alleles, reference).value(code)));
}

// One sample's calls of split records, as the merged record's: phased
// calls slot by slot, unphased ones by their ALT alleles. False when two
// records give one haplotype an ALT allele.
bool mergeSample(const QList<HostRecord>& parts, int s, const AlleleList& reference, int* a1, int* a2,
                 bool* phased)
{
    // One unphased part is enough to treat the whole sample as unphased.
    bool allPhased = true, missing = false;
    for (const HostRecord& part : parts)
        allPhased = allPhased && part.phased.value(s);
    if (allPhased) {
        // Slots stay REF until a part names an ALT: 0|1 for the first ALT and 1|0 for the second
        // merge to 2|1. A missing call counts only where no part names an ALT in that slot.
        int slot[2] = {0, 0};
        bool slotMissing[2] = {false, false};
        for (const HostRecord& part : parts) {
            const int codes[2] = {part.allele1.value(s, -1), part.allele2.value(s, -1)};
            for (int h = 0; h < 2; ++h) {
                const int allele = referenceAllele(part, codes[h], reference);
                if (allele < 0) {
                    slotMissing[h] = true;
                } else if (allele > 0) {
                    // Two ALTs on one haplotype, as from 1|0 and 1|0, cannot be written as one
                    // call, so the merge is given up.
                    if (slot[h] > 0)
                        return false;
                    slot[h] = allele;
                }
            }
        }
        *a1 = slot[0] > 0 || !slotMissing[0] ? slot[0] : -1;
        *a2 = slot[1] > 0 || !slotMissing[1] ? slot[1] : -1;
        *phased = true;
        return true;
    }
    // Without phase only the ALTs are gathered: 0/1 and 0/1 for two different ALTs become 1/2. A
    // lone ALT goes into the second slot, beside REF, or beside a missing allele if any part had
    // one: ./. and 0/1 give ./1 when the ALT is the reference's first.
    QList<int> alts;
    for (const HostRecord& part : parts) {
        for (int code : {part.allele1.value(s, -1), part.allele2.value(s, -1)}) {
            const int allele = referenceAllele(part, code, reference);
            missing = missing || allele < 0;
            if (allele > 0)
                alts.append(allele);
        }
    }
    if (alts.size() > 2)
        return false;
    const int filler = missing ? -1 : 0;
    *a1 = alts.size() == 2 ? alts.at(0) : filler;
    *a2 = alts.isEmpty() ? filler : alts.last();
    *phased = false;
    return true;
}

// Split records of one reference record's alleles merged into its form.
bool merge(const QList<HostRecord>& parts, const AlleleList& reference, ServedTarget* served)
{
    HostRecord merged;
    merged.chrom = parts.first().chrom;
    merged.pos = parts.first().pos;
    merged.id = parts.first().id;
    merged.alleles = reference;
    const int nSamples = parts.first().allele1.size();
    // Checked up front because mergeSample() reads past the end of a short vector as missing or
    // unphased, which would invent calls.
    for (const HostRecord& part : parts)
        if (part.allele1.size() != nSamples || part.allele2.size() != nSamples || part.phased.size() != nSamples)
            return false;
    merged.allele1.resize(nSamples);
    merged.allele2.resize(nSamples);
    merged.phased.resize(nSamples);
    for (int s = 0; s < nSamples; ++s) {
        bool phased = false;
        if (!mergeSample(parts, s, reference, &merged.allele1[s], &merged.allele2[s], &phased))
            return false;
        merged.phased[s] = phased;
    }
    // Set only once all samples merged, so a refused merge leaves *served as it was.
    served->record = merged;
    served->originals = parts;
    return true;
}

// The same REF, and each ALT among the reference record's, in any order:
// merged, the records take that record's own allele list, which always fits.
bool allelesWithin(const AlleleList& read, const AlleleList& reference)
{
    const AlleleList target = asReferenceWrites(read, reference);
    // A record without an ALT has nothing to contribute to a merge.
    if (target.size() < 2 || target.first() != reference.first())
        return false;
    for (int i = 1; i < target.size(); ++i)
        if (!reference.mid(1).contains(target.at(i)))
            return false;
    return true;
}

// Compares after padding, so T>C and TG>CG count as sharing CG where the reference REF is TG.
// Parts sharing an ALT are not splits of one record.
bool sharesAnAlt(const AlleleList& first, const AlleleList& second, const AlleleList& reference)
{
    const AlleleList a = asReferenceWrites(first, reference), b = asReferenceWrites(second, reference);
    for (int i = 1; i < a.size(); ++i)
        if (b.mid(1).contains(a.at(i)))
            return true;
    return false;
}

} // namespace

QList<ServedTarget> unsettledSite(const QList<HostRecord>& group)
{
    QList<ServedTarget> served;
    for (const HostRecord& record : group)
        served.append(alone(record));
    return served;
}

int workerMatches(const QList<ServedTarget>& served, const QList<AlleleList>& reference)
{
    // b is the first reference record still open to the pass; it only moves forward.
    int b = 0, matched = 0;
    for (const ServedTarget& s : served) {
        int best = -1, bestScore = 0;
        for (int j = b; j < reference.size(); ++j) {
            const int score = allelesFit(s.record.alleles, reference.at(j)) ? int(reference.at(j).size()) : 0;
            // The score is the reference record's allele count, and a tie goes to the later one. A
            // record fitting two biallelic reference records takes the second, and the first is
            // then lost to the records after it.
            if (score > 0 && score >= bestScore) {
                best = j;
                bestScore = score;
            }
        }
        if (best < 0) {
            // Nothing is left for later records, which is why misfits must be served last.
            b = int(reference.size());
            continue;
        }
        // A merged record counts for all its originals, so that both orders are compared in
        // records read.
        matched += int(s.originals.size());
        b = best + 1;
    }
    return matched;
}

QList<ServedTarget> settleSite(const QList<HostRecord>& group, const QList<AlleleList>& reference)
{
    const int k = int(reference.size());
    // A target record is used at most once and a reference record has at most one owner, through
    // all three passes.
    QVector<bool> used(group.size(), false);
    QVector<int> owner(k, -1); // index into settled
    QList<ServedTarget> settled;
    const auto take = [&](int r, const ServedTarget& served) {
        owner[r] = int(settled.size());
        settled.append(served);
    };
    // The same alleles first, then split records merged, then records that fit.
    for (int t = 0; t < group.size(); ++t) {
        for (int r = 0; r < k; ++r) {
            if (owner[r] < 0 && group.at(t).alleles == reference.at(r)) {
                take(r, alone(group.at(t)));
                used[t] = true;
                break;
            }
        }
    }
    for (int r = 0; r < k; ++r) {
        // Fewer than three alleles means at most one ALT, which cannot have been split.
        if (owner[r] >= 0 || reference.at(r).size() < 3)
            continue;
        QList<HostRecord> parts;
        QList<int> partIndex;
        for (int t = 0; t < group.size(); ++t) {
            if (used[t] || !allelesWithin(group.at(t).alleles, reference.at(r)))
                continue;
            // Greedy in the order read: of two records sharing an ALT the first becomes a part,
            // and the other is left for the next pass.
            bool disjoint = true;
            for (const HostRecord& part : parts)
                disjoint = disjoint && !sharesAnAlt(part.alleles, group.at(t).alleles, reference.at(r));
            if (disjoint) {
                parts.append(group.at(t));
                partIndex.append(t);
            }
        }
        ServedTarget merged;
        // One part alone is no merge. Its record stays unused here, as do all parts of a refused
        // merge, and may still be taken below as it is.
        if (parts.size() < 2 || !merge(parts, reference.at(r), &merged))
            continue;
        take(r, merged);
        for (int t : partIndex)
            used[t] = true;
    }
    for (int r = 0; r < k; ++r) {
        if (owner[r] >= 0)
            continue;
        for (int t = 0; t < group.size(); ++t) {
            if (!used[t] && allelesFit(group.at(t).alleles, reference.at(r))) {
                take(r, alone(group.at(t)));
                used[t] = true;
                break;
            }
        }
    }
    // settled holds the records in the order claimed; the worker's pass needs them in the
    // reference's order.
    QList<ServedTarget> ordered;
    for (int r = 0; r < k; ++r)
        if (owner[r] >= 0)
            ordered.append(settled.at(owner[r]));
    for (int t = 0; t < group.size(); ++t)
        if (!used[t])
            ordered.append(alone(group.at(t)));
    const QList<ServedTarget> asRead = unsettledSite(group);
    // A tie goes to the settled order. The order read wins only if it matches more records.
    return workerMatches(ordered, reference) >= workerMatches(asRead, reference) ? ordered : asRead;
}

QVector<int> splitCalls(const QVector<int>& calls, const AlleleList& merged, const AlleleList& read)
{
    const AlleleList original = asReferenceWrites(read, merged);
    QVector<int> split(calls.size());
    for (int s = 0; s < calls.size(); ++s) {
        const int code = calls.at(s);
        // With merged TG>CG,T and original T>C, code 1 (CG) stays 1, while code 2 (T) is not found
        // and becomes 0, the REF. Missing stays missing.
        split[s] = code < 0 ? -1 : qMax(0, int(original.indexOf(merged.value(code))));
    }
    return split;
}
