#pragma once

#include "impute/io/model/HapPairs.h"

#include <QList>
#include <QVector>

// Haplotype panels for graph tests: haplotype h is row h (alleles by
// marker); rows 2i and 2i+1 form pair i.
namespace DagTestPanels {

MarkerList markersWithAlleles(const QVector<int>& nAlleles);
HapPairs hapPairs(const QVector<int>& nAlleles, const QVector<QVector<int>>& haplotypes,
                  bool reverse = false);
// Random panel drawn from a few founders with copying errors, so that
// haplotypes share long stretches.
QVector<QVector<int>> randomPanel(const QVector<int>& nAlleles, int nHaplotypes, int nFounders,
                                  unsigned seed);

}  // namespace DagTestPanels
