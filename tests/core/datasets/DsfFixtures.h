#pragma once

#include "core/datasets/DsfWriter.h"

#include <QString>
#include <QVector>
#include <functional>

// Writes a DSF file through DsfWriter; labels r1..rn unless the body writes
// its own. Empty result when the file could not be written.
QString writeDsfFixture(const QString& path, int rows, const std::function<void(DsfWriter&)>& body);

// Runs SQL on a file through a plain connection (fixtures only).
bool execOnFile(const QString& path, const QString& sql);
