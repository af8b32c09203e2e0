#pragma once

#include <QVector>

class SampleHapPairs;

// Groups haplotypes by their alleles over a run of markers, refining one
// marker at a time. At each marker the lowest-index haplotype of a group keeps
// the group's number; every further allele in that group opens a new group,
// numbered in order of first appearance.
class HapPartition
{
public:
    HapPartition(const SampleHapPairs& pairs, int start, int end);

    void refine(const SampleHapPairs& pairs, int marker);

    const QVector<int>& groups() const { return groupOf; }
    int nGroups() const { return groupSize.size(); }

private:
    int findAllele(int group, int allele) const;
    int newGroup(int group, int allele);
    void move(int haplotype, int group);

    QVector<int> groupOf;
    QVector<int> groupSize;
    // Per group, at the current marker: (allele, group) pairs, flattened.
    QVector<QVector<int>> split;
};
