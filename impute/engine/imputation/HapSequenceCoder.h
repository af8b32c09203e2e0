#pragma once

#include <QVector>

class SampleHapPairs;

// Numbers the distinct allele sequences that the reference and target
// haplotypes carry over a run of target markers, in lexicographic order of the
// sequences. Haplotypes 0..H-1 are the reference haplotypes on the target
// markers, H..H+T-1 the target haplotypes. Equal numbers mean equal sequences.
class HapSequenceCoder
{
public:
    HapSequenceCoder(const SampleHapPairs& refOnTarget, const SampleHapPairs& targetView);

    // Codes the target markers [from, to); returns the number of distinct
    // sequences. Codes are 32-bit: a cluster may hold more than 65536 sequences.
    int code(QVector<quint32>* refList, QVector<quint32>* targList, int from, int to);

private:
    QVector<int> refine(int marker, const QVector<int>& ends);
    void assignIndices(const QVector<int>& ends);
    void loadAlleles(int marker);
    int partition(int from, int to, int allele);

    int nRef;
    int nAll;
    QVector<int> values;
    QVector<int> order;
    const SampleHapPairs& refOnTarget;
    const SampleHapPairs& targetView;
};
