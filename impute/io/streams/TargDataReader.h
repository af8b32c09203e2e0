#pragma once

#include "impute/io/model/TargRecord.h"
#include "impute/io/streams/GenericDataReader.h"
#include "impute/io/streams/RecordWindow.h"

class FamilyTable;

// Windows over target records. Moving past a record goes through the run's
// families, which count the record's Mendelian errors.
class TargDataReader : public GenericDataReader {
public:
    void keepLast(int n) override;
    virtual void advanceWindow(int size, FamilyTable& families);
    int nRecords() const override;
    bool lastWindowOnChrom() const override;
    MarkerList markers() const override;

    // The record source: the next record stays until advance moves past it.
    virtual void applyFamilies(FamilyTable& families) = 0;
    virtual bool hasNextRecord() const = 0;
    virtual TargRecord nextRecord() const = 0;
    virtual void advance(FamilyTable& families) = 0;
    // Keeps the next record's marker for output as a target-only entry.
    virtual void holdUnmatched() = 0;
    // The same for a record taken from the reader earlier.
    virtual void holdMarker(const Marker& marker) = 0;

    // Target-only records are held for output while this is set (impute and
    // keeptargmismatches).
    bool holdUnmatchedRecords() const { return m_holdUnmatchedRecords; }
    void setHoldUnmatchedRecords(bool hold) { m_holdUnmatchedRecords = hold; }

    // Per target record without a reference counterpart, ascending: the
    // reference-window index before which it is output. Kept by the window
    // set-up, which also trims and refills the window lists.
    QList<int>& heldPositions() { return m_heldPositions; }
    const QList<int>& heldPositions() const { return m_heldPositions; }

    QList<TargRecord>& overlapRecords() { return m_window.overlap(); }
    const QList<TargRecord>& overlapRecords() const { return m_window.overlap(); }
    QList<TargRecord>& windowRecords() { return m_window.records(); }
    const QList<TargRecord>& windowRecords() const { return m_window.records(); }
    // After the window lists were changed from outside.
    void rebuildMarkers() { m_window.rebuildMarkers(); }

private:
    RecordWindow<TargRecord> m_window;
    bool m_holdUnmatchedRecords = false;
    QList<int> m_heldPositions;
};
