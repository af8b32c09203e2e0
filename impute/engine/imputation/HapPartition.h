#pragma once

#include <QVector>

#include <vector>

class RefHapPairs;
class RefRecord;

// Groups haplotypes by their alleles over a run of markers, refining one
// marker at a time. At each marker the lowest-index haplotype of a group keeps
// the group's number; every further allele in that group opens a new group,
// numbered in order of first appearance.
class HapPartition
{
public:
    HapPartition(const RefHapPairs& pairs, int start, int end);

    void refine(const RefRecord& record);

    QVector<int> groups() const { return QVector<int>(groupOf.begin(), groupOf.end()); }
    int nGroups() const { return count; }

private:
    inline void place(int haplotype, int allele);

    // A group's further allele at the current marker and where it went.
    struct Split
    {
        int allele;
        int group;
        int next;
    };

    std::vector<int> groupOf;
    int count = 1;
    int marker = 0;
    // Per group, at the current marker: the marker it was last seen at, the
    // allele of its first haplotype there, and its list of further alleles.
    std::vector<int> seenAt;
    std::vector<int> firstAllele;
    std::vector<int> splitHead;
    std::vector<Split> splits;
};
