#pragma once

// The engine's progress lines on the C standard error stream, each flushed
// at once. Written from the main thread only.
void writeProgressLine(const char* text);
// stage -1 loading, 0 burn-in, 1 and 2 phasing, 3 consensus, 4 imputation,
// 5 output, 6 finishing a window.
void writeStartIteration(int stage, int iteration, int count);
void writeMarkersInWindow(int targetMarkers, int heldRecords);
