#pragma once

#include <QBitArray>

// What a target record holds beside a reference record's allele codes. A
// sample's flags are bits FlagsPerSample * s + flag of one array: one
// allocation a record rather than one a flag.
struct TargetFlags {
    enum Flag { Missing1, Missing2, Phased, FlagsPerSample };
    bool flag(int s, Flag f) const { return flags.testBit(FlagsPerSample * s + f); }
    void setFlag(int s, Flag f, bool on) { flags.setBit(FlagsPerSample * s + f, on); }

    // Every sample phased and no allele missing when the record was filled.
    bool completeAndPhased = true;
    QBitArray flags;
};
