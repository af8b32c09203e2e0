#pragma once

// The engine's progress lines on the C standard error stream, each flushed
// at once. Written from the main thread only.
void writeProgressLine(const char* text);
// The first field of a START_ITERATION line; the host reads the numbers.
enum class EngineStage {
    Loading = -1,
    BurnIn = 0,
    Phasing40 = 1,
    Phasing41 = 2,
    Consensus = 3,
    Imputation = 4,
    Output = 5,
    Finishing = 6,
};
void writeStartIteration(EngineStage stage, int iteration, int count);
void writeMarkersInWindow(int targetMarkers, int heldRecords);
