/*
 * Supplies the parts of window set-up that are the same for every kind of window source, and finds
 * where the next window's repeated records begin.
 */
#include "impute/io/streams/InputData.h"

#include "impute/io/model/WindowData.h"
#include "impute/io/streams/GenericDataReader.h"

InputData::~InputData() = default;

QList<Marker> InputData::takeLeftoverRecords()
{
    return QList<Marker>();
}

void InputData::setupCommon(WindowData& window, const SampleHapPairs& carried) const
{
    window.windowNumber = m_windowCount;
    window.carriedPairs = carried;
    window.halfIncomingOverlap = m_overlapCount / 2;
    window.targetView = SplicedGL(carried, m_gl);
}

int nextOverlapStart(int overlap, const GenericDataReader& reader)
{
    const int n = reader.nRecords();
    if (overlap <= 0 || reader.lastWindowOnChrom())
        return n;
    const MarkerList markers = reader.markers();
    int s = qMax(0, n - overlap);
    // With 10 records, an overlap of 3 and records 6 and 7 at one position, s starts at 7 and
    // steps back to 6.
    while (s > 0 && markers.marker(s).position() == markers.marker(s - 1).position())
        --s;
    return s;
}
