#pragma once

#include "impute/io/HapPair.h"

#include <QList>

// Merges each sample's pairs into one: per marker the genotype most pairs
// carry, heterozygotes oriented by the majority phase between consecutive
// heterozygous markers. One pair per sample, in ascending sample order.
// Seeds and draws from the calling thread's qrand; main thread only. The
// pairs are read and the merged pairs packed on up to nThreads threads, with
// the same result for any count.
QList<HapPair> consensusPhase(QList<HapPair> pairs, int nThreads = 1);
