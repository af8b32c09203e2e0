#pragma once

#include "impute/io/model/StreamRecord.h"

#include <QByteArray>
#include <QDataStream>
#include <QList>

#include <functional>

// Host-to-worker payloads as the host writes them: little-endian
// QDataStream at the default version.

struct PedigreeEntry {
    QByteArray sample;
    QByteArray father;
    QByteArray mother;
};

// Bytes written by `write` on a host-style stream.
QByteArray hostBytes(const std::function<void(QDataStream&)>& write);

QByteArray samplesPayload(const QList<QByteArray>& names);
QByteArray pedigreePayload(const QList<PedigreeEntry>& entries);
QByteArray recordsPayload(const QList<StreamRecord>& records);
// The answer that ends a panel.
QByteArray noMoreRecords();

// One record: the alleles and, per sample, the two codes and the phase.
struct SampleCall {
    int a1;
    int a2;
    bool phased;
};
StreamRecord hostRecord(const QByteArray& chrom, qint32 pos, const QList<QByteArray>& alleles,
                        const QList<SampleCall>& calls, const QByteArray& id = QByteArray());
