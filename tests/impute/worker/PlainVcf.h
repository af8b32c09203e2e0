#pragma once
// An uncompressed VCF file read as text, for checking what the worker wrote.
#include <QByteArray>
#include <QList>
#include <QString>

struct PlainVcf {
    QList<QByteArray> samples;
    QList<int> positions;
    QList<QList<QByteArray>> cells;  // per record, per sample the FORMAT cell
    QList<QByteArray> body;          // the record lines
    bool ok = false;                 // false when unreadable or a record has the wrong field count
};

PlainVcf readPlainVcf(const QString& path);
