#pragma once

#include "impute/io/model/MarkerList.h"
#include "impute/io/model/SampleSet.h"

// A panel's record source cut into marker windows. Each window step is
// keepLast (the overlap) followed by advanceWindow (declared by the derived
// readers: the target form takes the run's families).
class GenericDataReader {
public:
    virtual ~GenericDataReader();

    virtual bool hasNext() const = 0;
    virtual void keepLast(int n) = 0;
    virtual int nRecords() const = 0;
    virtual bool lastWindowOnChrom() const = 0;

    // The panel's samples; every record of the reader is over this set.
    const SampleSet& samples() const { return m_samples; }
    // Markers of the current window, rebuilt by every window step.
    virtual MarkerList markers() const = 0;

protected:
    SampleSet m_samples;
};
