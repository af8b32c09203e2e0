#pragma once

#include <QtGlobal>

// Float-to-integer steps that stay defined for every input. Casting NaN, an
// infinity or an out-of-range float to an integer is undefined behaviour, so
// such inputs give the target's missing value (INT_MIN, or
// 0x8000000000000001 for 64 bits) and set *ok to false when ok is not null.
// In-range inputs leave *ok alone.
//
// Rounding is half up (2.5 gives 3, -2.5 gives -2) with every sum taken in
// the input's own precision, as qRound and qRound64 do it: a float is not
// widened first (8388609.0f rounds to 8388610).

int roundToInt(double x, bool* ok);
int roundToInt(float x, bool* ok);
qint64 roundToInt64(double x, bool* ok);
qint64 roundToInt64(float x, bool* ok);

// Truncation toward zero. Floats pass here widened to double, which is exact.
int truncateToInt(double x, bool* ok);
qint64 truncateToInt64(double x, bool* ok);
