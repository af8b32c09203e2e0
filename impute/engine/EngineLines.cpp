/*
 * Writes tab-separated status lines to stderr, a keyword first and then its fields; a stage goes
 * out as its enum number, so Loading prints as -1.
 */
#include "impute/engine/EngineLines.h"

#include <cstdio>

void writeProgressLine(const char* text)
{
    fprintf(stderr, "PROGRESS_OUTPUT\t%s\n", text);
    fflush(stderr);
}

void writeStartIteration(EngineStage stage, int iteration, int count)
{
    fprintf(stderr, "START_ITERATION\t%d\t%d\t%d\n", int(stage), iteration, count);
    fflush(stderr);
}

void writeMarkersInWindow(int targetMarkers, int heldRecords)
{
    fprintf(stderr, "MARKERS_IN_WINDOW\t%d\t%d\n", targetMarkers, heldRecords);
    fflush(stderr);
}
