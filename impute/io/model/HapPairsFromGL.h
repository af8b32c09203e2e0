#pragma once

#include "impute/io/model/HapPair.h"

#include <QList>

class SampleHapPairs;

// One pair per sample position of the view, over `markers`: pair marker j
// takes the view's alleles at presented marker markerIndices[j]. Missing
// alleles become allele 0 (a pair has no missing form).
QList<HapPair> hapPairsFromGL(const MarkerList& markers, const SampleHapPairs& view,
                              const QList<int>& markerIndices);
