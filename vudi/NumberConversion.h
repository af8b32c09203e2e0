#pragma once

// x truncated toward zero; false (and *out untouched) for NaN, infinities and
// values whose truncation is no 32-bit int, where a plain conversion is
// undefined.
bool truncateToInt(double x, int* out);

// -log10 |p| as the result table's companion column gives it: the missing
// double for 0, exactly 0 for a magnitude of 1, NaN for NaN.
double negLog10PValue(double p);
