#pragma once

#include "impute/io/model/HapPair.h"

#include <QList>

class WindowData;

// Swaps a pair's two haplotypes when, over the markers carried from the
// previous window, its first haplotype follows the carried second one more
// often than the first: the phase then runs on across the window boundary.
QList<HapPair> orientToCarriedPairs(QList<HapPair> pairs, const WindowData& window);
