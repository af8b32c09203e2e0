/*
 * Builds windows from the target records alone. nextWindow must run first, as it trims and refills
 * the reader; setupWindow then derives the index bounds and marker lists from that state.
 */
#include "impute/io/streams/TargetData.h"

#include "impute/io/model/WindowData.h"
#include "impute/io/streams/ImputeOpts.h"
#include "impute/io/streams/TargDataReader.h"

bool TargetData::hasNextWindow(const TargDataReader& target, const RefDataReader&) const
{
    return target.hasNext();
}

void TargetData::nextWindow(int overlapCount, int windowSize, TargDataReader& target,
                            RefDataReader&, FamilyTable& families)
{
    // The kept records count towards windowSize: a size of 100 after keeping 20 takes 80 new ones,
    // barring an early stop or further records at the last position.
    target.keepLast(overlapCount);
    target.advanceWindow(windowSize, families);
    m_overlapCount = overlapCount;
    m_gl = SplicedGL(target.samples(), target.windowRecords(), target.markers());
    ++m_windowCount;
}

void TargetData::setupWindow(WindowData& window, const ImputeOpts& options,
                             const SampleHapPairs& carried, TargDataReader& target,
                             RefDataReader&, FamilyTable&)
{
    setupCommon(window, carried);
    const int n = target.nRecords();
    window.overlapStart = nextOverlapStart(options.overlap(), target);
    // With 100 records and an overlap start of 80 the midpoint is 90; when nothing is repeated,
    // start and midpoint are both 100.
    window.overlapMidpoint = (n + window.overlapStart) / 2;
    window.outputEnd = window.overlapMidpoint;
    window.targetOverlapStart = window.overlapStart;
    window.heldStart = 0;
    window.heldEnd = 0;

    window.refSampleCount = 0;
    window.targetSamples = target.samples();
    window.allSamples = target.samples();
    window.windowMarkers = target.markers();
    window.targetMarkers = window.windowMarkers;
    // The window markers are the target markers here, so the mapping is the identity, 0 to n - 1.
    QList<int> indices;
    indices.reserve(n);
    for (int i = 0; i < n; ++i)
        indices.append(i);
    window.markerIndices = indices;
}
