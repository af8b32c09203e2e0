#pragma once

#include "impute/io/model/WindowOutput.h"

class ImputeOpts;
class SampleHapPairs;
class WindowData;

// Imputes the window's reference markers for every target haplotype; the
// output refers to `pairs`, which must outlive it.
WindowOutput imputeWindow(const WindowData& window, const ImputeOpts& options,
                          const SampleHapPairs& pairs);
