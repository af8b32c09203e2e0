#pragma once

#include "impute/io/model/HapPair.h"
#include "impute/io/model/MarkerList.h"
#include "impute/io/model/RefHapPairs.h"
#include "impute/io/model/SampleHapPairs.h"
#include "impute/io/model/SampleSet.h"
#include "impute/io/model/SplicedGL.h"

#include <QList>

class FamilyTable;

// Everything the engine and the writer need of the current window. One per
// run, refilled by InputData::setupWindow; worker threads only read it.
class WindowData {
public:
    explicit WindowData(FamilyTable* families);

    int windowNumber = 0;
    // Phased pairs carried over from the previous window (no samples for the first).
    SampleHapPairs carriedPairs;
    // Where an imputed window's output starts.
    int halfIncomingOverlap = 0;
    // First window marker that the next window repeats (window size when none).
    int overlapStart = 0;
    // (window size + overlapStart) / 2: where an imputed window's output ends.
    int overlapMidpoint = 0;
    // Target-marker index where this window's output ends.
    int outputEnd = 0;
    // Target-marker index of the overlap start.
    int targetOverlapStart = 0;
    // Held target-only records that go out with this window, end exclusive.
    int heldStart = 0;
    int heldEnd = 0;
    // Target likelihoods with the carried pairs spliced in front.
    SplicedGL targetView;
    FamilyTable* families;
    int refSampleCount = 0;
    SampleSet refSamples;
    SampleSet targetSamples;
    // Target samples, then reference samples (only the target samples without a panel).
    SampleSet allSamples;
    // Reference markers with a panel, else the target markers.
    MarkerList windowMarkers;
    MarkerList targetMarkers;
    // Per target marker its index among the window markers.
    QList<int> markerIndices;
    // Per reference sample its alleles at the target markers.
    QList<HapPair> refPairList;
    RefHapPairs refPairs;
    SampleHapPairs refPairsOnTarget;
};
