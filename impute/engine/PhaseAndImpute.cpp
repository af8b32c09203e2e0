/*
 * Drives the run window by window: load markers, phase them unless they already are phased, write
 * the result and carry the overlap into the next window. Two values link the windows: carried, the
 * phased pairs of the overlap, and overlap, the marker count that the next load is given. Both
 * come from finishWindow, so a window must be finished before the next one is loaded. The writer
 * is initialized before the first window and finalized after the leftover records are handed over.
 */
#include "impute/engine/PhaseAndImpute.h"

#include "impute/engine/imputation/ImputeWindow.h"
#include "impute/engine/schedule/PhaseWindow.h"
#include "impute/io/host/ControlLines.h"
#include "impute/io/model/FamilyTable.h"
#include "impute/io/model/HapPairsFromGL.h"
#include "impute/io/model/WindowData.h"
#include "impute/io/model/WindowOutput.h"
#include "impute/io/streams/ImputeDataWriter.h"
#include "impute/io/streams/ImputeOpts.h"
#include "impute/io/streams/InputData.h"
#include "impute/io/streams/RefDataReader.h"
#include "impute/io/streams/TargDataReader.h"

namespace {

// Nothing is carried into the first window, and carryOverlapPairs may return an empty set; both
// count as zero markers.
int carriedMarkerCount(const SampleHapPairs& carried)
{
    return carried.samples().size() > 0 ? carried.nMarkers() : 0;
}

}  // namespace

void phaseAndImpute(InputData& input, TargDataReader& target, RefDataReader& reference,
                    ImputeDataWriter& writer, const ImputeOpts& options)
{
    target.setHoldUnmatchedRecords(options.impute() && options.keeptargmismatches());
    // The window keeps a pointer to families, which therefore has to be declared first and outlive
    // it.
    FamilyTable families(target.samples(), options.usepedigree());
    WindowData window(&families);
    target.applyFamilies(families);

    SampleHapPairs carried;
    writer.initialize();
    int overlap = 0;
    const bool hasReferencePanel = reference.samples().size() > 0;
    bool anyTargetMarker = false;

    while (input.hasNextWindow(target, reference)) {
        writeProgressLine("Loading (marker window) data...");
        writeStartIteration(EngineStage::Loading, 0, 0);
        input.nextWindow(overlap, options.window(), target, reference, families);
        input.setupWindow(window, options, carried, target, reference, families);
        // Markers carried over were counted with the previous window, so they are taken off: an
        // outputEnd of 120 with 20 carried reports 100.
        writeMarkersInWindow(window.outputEnd - carriedMarkerCount(window.carriedPairs),
                             window.heldEnd - window.heldStart);
        // Collected over all windows, since a single window may lack target markers without the
        // run being at fault.
        anyTargetMarker = anyTargetMarker || window.targetMarkers.nMarkers() > 0;

        if (isAlreadyPhased(window)) {
            const GLSampleHapPairs pairs(window.targetView, false);
            overlap = finishWindow(carried, window, options, writer, target, families, pairs);
        } else {
            const SampleHapPairs pairs(window.targetSamples, phaseWindow(window, options), false);
            overlap = finishWindow(carried, window, options, writer, target, families, pairs);
        }
    }

    // Exiting 0 here would pass off an empty result as a finished run.
    if (hasReferencePanel && !anyTargetMarker)
        exitWithError(QStringLiteral("No target marker matches a marker of the reference panel"));

    writer.finish(target, options, families, input.takeLeftoverRecords());
    writer.finalize();
}

// Writes the window's output, replaces carried for the next window and returns the overlap length.
// The length counts from overlapStart to the window's last marker: 1000 markers with an
// overlapStart of 900 give 100.
int finishWindow(SampleHapPairs& carried, const WindowData& window, const ImputeOpts& options,
                 ImputeDataWriter& writer, TargDataReader& target, FamilyTable& families,
                 const SampleHapPairs& pairs)
{
    if (options.impute()) {
        // Also a window without target markers: its reference markers are
        // imputed from the panel's frequencies rather than dropped.
        const WindowOutput output = imputeWindow(window, options, pairs);
        writer.writeWindow(window, options, target, families, output);
    } else if (window.targetMarkers.nMarkers() == 0) {
        // Nothing to output.
    } else {
        writeProgressLine("Outputting (marker window) data...");
        writeStartIteration(EngineStage::Output, 0, 0);
        const WindowOutput output(pairs);
        writer.writeWindow(window, options, target, families, output);
    }
    writeProgressLine("Finishing marker window...");
    writeStartIteration(EngineStage::Finishing, 0, 0);
    carried = carryOverlapPairs(window, pairs);
    return window.windowMarkers.nMarkers() - window.overlapStart;
}

// Cuts the overlap's target markers out of the phased pairs. The marker list and the indices must
// cover the same half-open range: from 40 to an outputEnd of 50, markers 40 to 49 are carried.
SampleHapPairs carryOverlapPairs(const WindowData& window, const SampleHapPairs& pairs)
{
    if (window.overlapStart == window.overlapMidpoint)
        return SampleHapPairs();
    const MarkerList markers =
        MarkerList::restrict(pairs.markers(), window.targetOverlapStart, window.outputEnd);
    QList<int> indices;
    indices.reserve(window.outputEnd - window.targetOverlapStart);
    for (int m = window.targetOverlapStart; m < window.outputEnd; ++m)
        indices.append(m);
    return SampleHapPairs(pairs.samples(), hapPairsFromGL(markers, pairs, indices), false);
}

// Decides whether phaseWindow can be skipped. The phased flag is enough when there are no duos or
// trios; otherwise the alleles are scanned, and a single missing one sends the whole window to
// phasing.
bool isAlreadyPhased(const WindowData& window)
{
    const SplicedGL& view = window.targetView;
    if (!view.isPhased())
        return false;
    // Only the Mendelian check sets alleles missing after a record was filled.
    const FamilyTable* families = window.families;
    if (!families || (families->duos().isEmpty() && families->trios().isEmpty()))
        return true;
    for (const TargRecord& record : view.records()) {
        for (int s = 0; s < record.nSamples(); ++s)
            if (record.allele1(s) < 0 || record.allele2(s) < 0)
                return false;
    }
    return true;
}
