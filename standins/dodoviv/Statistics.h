#pragma once

#include <vector>

// The stand-in engine's own figures. None of them is the VUDI analysis; each
// is simple enough to recompute from the input by hand.
namespace standin {

// Two-sided p-value of a normal-approximation test of an allele frequency f,
// seen in 2 * typed allele copies, against 1/2.
double frequencyPValue(double frequency, int typed);

// Two-sided p-value of a normal-approximation test of a mean against 0 from
// the values' sample standard deviation; negative when it is undefined (fewer
// than two values or no spread).
double meanPValue(const std::vector<double>& values);

// Whether a child's allele pair can come from the father's and the mother's.
bool mendelCompatible(int child1, int child2, int father1, int father2, int mother1, int mother2);

} // namespace standin
