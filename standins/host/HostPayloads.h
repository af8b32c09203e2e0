#pragma once

#include "standins/host/HostRecord.h"
#include "standins/host/Pedigree.h"

#include <QByteArray>
#include <QList>

// The three host-to-worker payloads: little-endian QDataStream, default version.
QByteArray encodeSamples(const QList<QByteArray>& names);
QByteArray encodePedigree(const QList<Pedigree::Triple>& triples);
// An empty list is the end-of-panel payload (count 0).
QByteArray encodeRecords(const QList<HostRecord>& records);

// Builds a records payload one record at a time, without holding the records:
// the same bytes as encodeRecords over the records appended.
class RecordsPayload
{
public:
    RecordsPayload();
    void append(const HostRecord& record);
    int count() const { return m_count; }
    // The payload so far; the builder starts over empty.
    QByteArray take();

private:
    QByteArray m_bytes;
    int m_count = 0;
};
