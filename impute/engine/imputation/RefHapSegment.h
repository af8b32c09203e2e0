#pragma once

#include "impute/io/model/RefHapPairs.h"

#include <QVector>

// The reference haplotypes of one run of reference markers [start, end),
// grouped by identical alleles over the run. Each group is represented by its
// lowest-index haplotype.
class RefHapSegment
{
public:
    RefHapSegment() = default;
    RefHapSegment(const RefHapPairs& panel, int start, int end);

    int start() const { return first; }
    int end() const { return last; }
    int nGroups() const { return representative.size(); }
    int groupOf(int haplotype) const { return groups[haplotype]; }
    const QVector<int>& groupList() const { return groups; }
    int representativeOf(int group) const { return representative[group]; }
    const QVector<int>& representativeList() const { return representative; }

    // Allele of the group's representative at reference marker start + j.
    int allele(int j, int group) const
    {
        return refPairs.records().at(first + j).allele(representative[group]);
    }
    // The record of reference marker start + j, to read several groups' alleles.
    const RefRecord& record(int j) const { return refPairs.records().at(first + j); }

private:
    QVector<int> representatives() const;

    RefHapPairs refPairs;
    int first = 0;
    int last = 0;
    QVector<int> groups;
    QVector<int> representative;
};
