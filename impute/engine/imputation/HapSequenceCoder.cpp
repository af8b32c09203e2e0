/*
 * Sorts all haplotypes by allele sequence and numbers the distinct sequences. The order array is
 * kept in runs of equal sequences, each marker splits the runs further, and the final run numbers
 * become the codes. The values array first holds the current marker's alleles and then the codes.
 */
#include "impute/engine/imputation/HapSequenceCoder.h"

#include "impute/io/model/SampleHapPairs.h"

HapSequenceCoder::HapSequenceCoder(const SampleHapPairs& refOnTarget,
                                   const SampleHapPairs& targetView)
    : nRef(2 * refOnTarget.samples().size()),
      nAll(nRef + 2 * targetView.samples().size()),
      values(nAll, 0),
      order(nAll, 0),
      refOnTarget(refOnTarget),
      targetView(targetView)
{
}

// Sequences 01, 00, 11, 00 get codes 1, 0, 2, 0 and the result is 3.
int HapSequenceCoder::code(QVector<quint32>* refList, QVector<quint32>* targList,
                           int from, int to)
{
    values.fill(0);
    for (int h = 0; h < nAll; ++h)
        order[h] = h;
    QVector<int> ends{nAll};
    for (int m = from; m < to; ++m)
        ends = refine(m, ends);
    assignIndices(ends);
    refList->resize(nRef);
    targList->resize(nAll - nRef);
    for (int h = 0; h < nRef; ++h)
        (*refList)[h] = quint32(values[h]);
    for (int h = nRef; h < nAll; ++h)
        (*targList)[h - nRef] = quint32(values[h]);
    return nAll == 0 ? 0 : ends.size();
}

// Splitting each run in place by ascending allele keeps the runs in lexicographic order. The last
// allele needs no pass: whatever remains after the others forms the final run, and empty runs are
// not recorded.
QVector<int> HapSequenceCoder::refine(int marker, const QVector<int>& ends)
{
    loadAlleles(marker);
    const int nAlleles = refOnTarget.nAlleles(marker);
    QVector<int> newEnds;
    newEnds.reserve(ends.size() * 2);
    int b = 0;
    for (int e : ends) {
        for (int x = 0; x + 1 < nAlleles; ++x) {
            const int s = partition(b, e, x);
            if (s > b) {
                newEnds.append(s);
                b = s;
            }
        }
        if (e > b)
            newEnds.append(e);
        b = e;
    }
    return newEnds;
}

void HapSequenceCoder::assignIndices(const QVector<int>& ends)
{
    int p = 0;
    for (int i = 0; i < ends.size(); ++i) {
        for (; p < ends[i]; ++p)
            values[order[p]] = i;
    }
}

void HapSequenceCoder::loadAlleles(int marker)
{
    for (int h = 0; h < nRef; ++h)
        values[h] = refOnTarget.allele(marker, h);
    for (int h = nRef; h < nAll; ++h)
        values[h] = targetView.allele(marker, h - nRef);
}

// Moves the haplotypes with this allele to the front of [from, to) and returns where they end.
// Order within a run is not preserved, which is harmless because its members share one code.
int HapSequenceCoder::partition(int from, int to, int allele)
{
    while (from < to) {
        if (values[order[from]] == allele) {
            ++from;
        } else {
            --to;
            qSwap(order[from], order[to]);
        }
    }
    return from;
}
