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
