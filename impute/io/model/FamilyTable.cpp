/*
 * Sorts samples into singles, duos and trios by which parents are present in the same set, and
 * tallies Mendelian errors per sample. The constructor resolves parents in one pass and classifies
 * in a second, because whether a sample is a parent is known only after all have been visited.
 */
#include "impute/io/model/FamilyTable.h"

FamilyTable::FamilyTable(const SampleSet& samples, bool usePedigree) : m_samples(samples)
{
    if (!usePedigree)
        return;
    const int n = samples.size();
    m_fatherPositions.fill(-1, n);
    m_motherPositions.fill(-1, n);
    m_mendelErrors.fill(0, n);
    QVector<bool> isParent(n, false);
    for (int i = 0; i < n; ++i) {
        const int father = samples.father(i);
        const int fatherPos = father >= 0 ? samples.position(father) : -1;
        if (fatherPos >= 0) {
            m_fatherPositions[i] = fatherPos;
            isParent[fatherPos] = true;
        }
        const int mother = samples.mother(i);
        const int motherPos = mother >= 0 ? samples.position(mother) : -1;
        if (motherPos >= 0) {
            m_motherPositions[i] = motherPos;
            isParent[motherPos] = true;
        }
    }
    // A parent without parents of its own goes into no list: father 0, mother 1 and child 2 give
    // trios [2] and no singles.
    for (int i = 0; i < n; ++i) {
        const int parents = (m_fatherPositions[i] >= 0) + (m_motherPositions[i] >= 0);
        if (parents == 2)
            m_trios.append(i);
        else if (parents == 1)
            m_duos.append(i);
        else if (!isParent[i])
            m_singles.append(i);
    }
}

int FamilyTable::duoParent(int duo) const
{
    const int offspring = m_duos.at(duo);
    const int father = m_fatherPositions.at(offspring);
    return father >= 0 ? father : m_motherPositions.at(offspring);
}

void FamilyTable::countPendingErrors()
{
    // Without pedigree the tally is empty, so the range check drops every entry.
    for (int p : qAsConst(m_pendingErrors))
        if (p >= 0 && p < m_mendelErrors.size())
            ++m_mendelErrors[p];
    m_pendingErrors.clear();
}
