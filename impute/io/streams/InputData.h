#pragma once

#include "impute/io/model/SplicedGL.h"

class FamilyTable;
class GenericDataReader;
class ImputeOpts;
class RefDataReader;
class SampleHapPairs;
class TargDataReader;
class WindowData;

// The window source the engine's driver pulls from: moves the readers one
// window on and fills the run's WindowData.
class InputData {
public:
    virtual ~InputData();

    virtual bool hasNextWindow(const TargDataReader& target, const RefDataReader& reference) const = 0;
    // overlapCount records of the previous window are repeated.
    virtual void nextWindow(int overlapCount, int windowSize, TargDataReader& target,
                            RefDataReader& reference, FamilyTable& families) = 0;
    virtual void setupWindow(WindowData& window, const ImputeOpts& options,
                             const SampleHapPairs& carried, TargDataReader& target,
                             RefDataReader& reference, FamilyTable& families) = 0;

    // After the last window: target records set aside that no window took,
    // in target order.
    virtual QList<Marker> takeLeftoverRecords();

    int overlapCount() const { return m_overlapCount; }
    // The current window's target records, without carried pairs.
    const SplicedGL& gl() const { return m_gl; }

protected:
    // Window number, carried pairs, incoming overlap and target view.
    void setupCommon(WindowData& window, const SampleHapPairs& carried) const;

    int m_overlapCount = 0;
    int m_windowCount = 0;
    SplicedGL m_gl;
};

// Index among the reader's window records of the first record the next window
// repeats; the record count when nothing is repeated. Records of one position
// are never split. A negative overlap counts as 0.
int nextOverlapStart(int overlap, const GenericDataReader& reader);
