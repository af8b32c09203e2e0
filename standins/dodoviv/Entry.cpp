/*
 * Exports the C entry point that runs one analysis over a link.
 */
#include "StandinAnalysis.h"

#include "vudi/VudiLink.h"

extern "C" __attribute__((visibility("default"))) void runVUDI(VudiLink* link)
{
    if (!link)
        return;
    StandinAnalysis(link).run();
}
