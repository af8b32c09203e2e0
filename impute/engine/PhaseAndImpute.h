#pragma once

class FamilyTable;
class ImputeDataWriter;
class ImputeOpts;
class InputData;
class RefDataReader;
class SampleHapPairs;
class TargDataReader;
class WindowData;

// The engine's one entry: walks the input window by window, phases each
// window unless it is already phased, imputes it or outputs its phased pairs,
// and carries the overlap's pairs into the next window.
void phaseAndImpute(InputData& input, TargDataReader& target, RefDataReader& reference,
                    ImputeDataWriter& writer, const ImputeOpts& options);

// Outputs one window and replaces the carried pairs; returns how many window
// markers the next window repeats.
int finishWindow(SampleHapPairs& carried, const WindowData& window, const ImputeOpts& options,
                 ImputeDataWriter& writer, TargDataReader& target, FamilyTable& families,
                 const SampleHapPairs& pairs);

// The pairs restricted to the target markers carried into the next window.
SampleHapPairs carryOverlapPairs(const WindowData& window, const SampleHapPairs& pairs);

// Whether the window can go out without phasing: every record came complete
// and phased, and no allele was set missing since by the Mendelian check.
bool isAlreadyPhased(const WindowData& window);
