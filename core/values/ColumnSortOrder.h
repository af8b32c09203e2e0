#pragma once

#include "core/values/DataVector.h"

#include <QVector>

// The positions 0 .. n-1 of the column in the order that sorts its elements,
// missing elements first; equal elements keep their relative order. Texts and
// category labels are in natural order. NaN elements come after all numbers.
// Category codes that index no label sort as missing. A Character column
// keeps its order; a column without storage gives an empty list.
QVector<int> columnSortOrder(const DataVector& column);
