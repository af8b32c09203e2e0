#pragma once

#include "impute/engine/schedule/PairArchive.h"
#include "impute/io/HapPair.h"

#include <QList>

// Merges each sample's pairs into one: per marker the genotype most pairs
// carry, heterozygotes oriented by the majority phase between consecutive
// heterozygous markers. One pair per sample, in ascending sample order.
// Seeds and draws from the calling thread's qrand; main thread only. The
// pairs are read and the merged pairs packed on up to nThreads threads, with
// the same result for any count.
QList<HapPair> consensusPhase(QList<HapPair> pairs, int nThreads = 1);

// The same over the pairs of an archive, as if they were listed in the
// order appended; each sample's pairs are unpacked on the pool when its
// group is merged.
QList<HapPair> consensusPhaseOf(const PairArchive& archive, int nThreads = 1);
