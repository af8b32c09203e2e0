#include "impute/engine/imputation/HapPartition.h"

#include "impute/io/SampleHapPairs.h"

HapPartition::HapPartition(const SampleHapPairs& pairs, int start, int end)
{
    const int nHaps = 2 * pairs.samples().size();
    groupOf = QVector<int>(nHaps, 0);
    groupSize = QVector<int>{nHaps};
    split = QVector<QVector<int>>(1);
    for (int m = start; m < end; ++m)
        refine(pairs, m);
}

void HapPartition::refine(const SampleHapPairs& pairs, int marker)
{
    for (QVector<int>& s : split)
        s.clear();
    const int nHaps = groupOf.size();
    for (int h = 0; h < nHaps; ++h) {
        const int g = groupOf[h];
        const int x = pairs.allele(marker, h);
        if (split[g].isEmpty()) {
            split[g] << x << g;
            continue;
        }
        int target = findAllele(g, x);
        if (target < 0)
            target = newGroup(g, x);
        if (target != g)
            move(h, target);
    }
}

int HapPartition::findAllele(int group, int allele) const
{
    const QVector<int>& s = split[group];
    for (int i = 0; i < s.size(); i += 2) {
        if (s[i] == allele)
            return s[i + 1];
    }
    return -1;
}

int HapPartition::newGroup(int group, int allele)
{
    const int created = groupSize.size();
    split[group] << allele << created;
    split.append(QVector<int>());
    groupSize.append(0);
    return created;
}

void HapPartition::move(int haplotype, int group)
{
    --groupSize[groupOf[haplotype]];
    groupOf[haplotype] = group;
    ++groupSize[group];
}
