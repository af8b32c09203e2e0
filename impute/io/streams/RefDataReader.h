#pragma once

#include "impute/io/model/RefRecord.h"
#include "impute/io/streams/GenericDataReader.h"
#include "impute/io/streams/RecordWindow.h"

// Windows over reference records. As a plain object it is the reader of a
// run without a reference panel: it never has a record.
class RefDataReader : public GenericDataReader {
public:
    bool hasNext() const override;
    void keepLast(int n) override;
    virtual void advanceWindow(int size);
    int nRecords() const override;
    bool lastWindowOnChrom() const override;
    MarkerList markers() const override;

    // The record source: the next record stays until advance moves past it.
    virtual bool hasNextRecord() const;
    virtual RefRecord nextRecord() const;
    virtual void advance();

    const QList<RefRecord>& overlapRecords() const { return m_window.overlap(); }
    const QList<RefRecord>& windowRecords() const { return m_window.records(); }

private:
    RecordWindow<RefRecord> m_window;
};
