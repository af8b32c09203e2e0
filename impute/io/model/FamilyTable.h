#pragma once

#include "impute/io/model/SampleSet.h"

#include <QList>
#include <QVector>

// The run's singles, duos and trios (positions in the target set) and the
// per-sample Mendelian error counts. Empty without pedigree.
class FamilyTable {
public:
    FamilyTable() = default;
    FamilyTable(const SampleSet& samples, bool usePedigree);

    const SampleSet& samples() const { return m_samples; }
    const QList<int>& singles() const { return m_singles; }
    const QList<int>& duos() const { return m_duos; }
    const QList<int>& trios() const { return m_trios; }
    const QVector<int>& motherPositions() const { return m_motherPositions; }
    const QVector<int>& fatherPositions() const { return m_fatherPositions; }

    // Position of the parent present for offspring duos[d]: father, else mother.
    int duoParent(int duo) const;

    // Offspring found inconsistent at the current record.
    QList<int>& pendingErrors() { return m_pendingErrors; }
    const QList<int>& pendingErrors() const { return m_pendingErrors; }
    // Adds 1 per pending entry to mendelErrors, then empties the pending list.
    void countPendingErrors();

    QVector<int>& mendelErrors() { return m_mendelErrors; }
    const QVector<int>& mendelErrors() const { return m_mendelErrors; }

private:
    SampleSet m_samples;
    QList<int> m_singles;
    QList<int> m_duos;
    QList<int> m_trios;
    QVector<int> m_motherPositions;
    QVector<int> m_fatherPositions;
    QList<int> m_pendingErrors;
    QVector<int> m_mendelErrors;
};
