#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>
#include <QVector>

// Reads of a DSF file through the raw SQLite interface, independent of the
// project's own reader.
QVariant rawValue(const QString& path, const QString& sql);
QVector<QVariantList> rawRows(const QString& path, const QString& sql);
QByteArray rawBlob(const QString& path, const QString& sql);

// Runs the independent format checker; empty result = the file passes.
QString checkDsfFile(const QString& path, bool chainedDigests = false);

QByteArray md5Hex(const QByteArray& bytes);
