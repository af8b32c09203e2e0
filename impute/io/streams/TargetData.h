#pragma once

#include "impute/io/streams/InputData.h"

// Window source of a run without a reference panel: the target records are
// the window markers.
class TargetData : public InputData {
public:
    bool hasNextWindow(const TargDataReader& target, const RefDataReader& reference) const override;
    void nextWindow(int overlapCount, int windowSize, TargDataReader& target,
                    RefDataReader& reference, FamilyTable& families) override;
    void setupWindow(WindowData& window, const ImputeOpts& options, const SampleHapPairs& carried,
                     TargDataReader& target, RefDataReader& reference,
                     FamilyTable& families) override;
};
