/*
 * Splits haplotypes into groups of equal allele sequences, starting from one group and refining it
 * marker by marker. Each refine call passes every haplotype to place once, which keeps or changes
 * its group using per-group notes valid for the current marker only.
 */
#include "impute/engine/imputation/HapPartition.h"

#include "impute/io/model/PackedBits.h"
#include "impute/io/model/RefHapPairs.h"

HapPartition::HapPartition(const RefHapPairs& pairs, int start, int end)
{
    const int nHaps = 2 * pairs.samples().size();
    groupOf.assign(std::size_t(nHaps), 0);
    seenAt.assign(1, -1);
    firstAllele.assign(1, 0);
    splitHead.assign(1, -1);
    for (int m = start; m < end; ++m)
        refine(pairs.records().at(m));
}

// If haplotypes 0-3 of group 0 carry alleles 0, 1, 0, 2, then 0 and 2 stay, 1 opens group 1 and 3
// opens group 2.
inline void HapPartition::place(int haplotype, int allele)
{
    const int g = groupOf[std::size_t(haplotype)];
    if (seenAt[std::size_t(g)] != marker) {
        seenAt[std::size_t(g)] = marker;
        firstAllele[std::size_t(g)] = allele;
        splitHead[std::size_t(g)] = -1;
        return;
    }
    if (allele == firstAllele[std::size_t(g)])
        return;
    for (int k = splitHead[std::size_t(g)]; k >= 0; k = splits[std::size_t(k)].next) {
        if (splits[std::size_t(k)].allele == allele) {
            groupOf[std::size_t(haplotype)] = splits[std::size_t(k)].group;
            return;
        }
    }
    // A new group, seen from now on at this marker with this allele first.
    const int created = count++;
    // The new group's number equals the old length of the per-group vectors, so all three must
    // grow together.
    splits.push_back({allele, created, splitHead[std::size_t(g)]});
    splitHead[std::size_t(g)] = int(splits.size()) - 1;
    seenAt.push_back(marker);
    firstAllele.push_back(allele);
    splitHead.push_back(-1);
    groupOf[std::size_t(haplotype)] = created;
}

// Reads the record's packed bits in place: this runs over every haplotype of
// every reference marker of the window, about twice.
void HapPartition::refine(const RefRecord& record)
{
    // A running count, not a marker index. Advancing it makes every group's notes stale, including
    // list heads into the splits cleared next.
    ++marker;
    splits.clear();
    const uchar* first = record.allele1Bits();
    const uchar* second = record.allele2Bits();
    const int width = record.bitsPerAllele();
    const int nSamples = int(groupOf.size()) / 2;
    for (int s = 0; s < nSamples; ++s) {
        place(2 * s, readBitField(first, s * width, width));
        place(2 * s + 1, readBitField(second, s * width, width));
    }
}

