#pragma once

#include "impute/io/model/HapPair.h"

#include <QList>

class GLRange;

// Where a pair's genotype has likelihood 0 under the target record and the
// record has a called genotype, the pair takes the called genotype, an
// unphased one in random order. Only markers inside the range are looked
// at. Seeds and draws from the calling thread's qrand; main thread only.
void correctGenotypes(QList<HapPair>& pairs, const GLRange& range, unsigned int seed);
