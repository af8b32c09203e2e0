#pragma once

#include "impute/engine/schedule/PairArchive.h"
#include "impute/io/model/HapPair.h"

#include <QList>

// Merges each sample's pairs of the archive, in the order appended, into
// one: per marker the genotype most pairs carry, heterozygotes oriented by
// the majority phase between consecutive heterozygous markers. One pair per
// sample, in ascending sample order. Seeds and draws from the calling
// thread's qrand; main thread only. Each sample's pairs are unpacked, and
// the merged pairs packed, on up to nThreads threads, with the same result
// for any count.
QList<HapPair> consensusPhaseOf(const PairArchive& archive, int nThreads = 1);
