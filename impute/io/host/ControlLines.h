#pragma once

#include <QString>
#include <QStringList>

class QIODevice;

// Control lines to the host: a key, a TAB before every field, a newline,
// flushed at once. The control device is the worker's standard error.
void writeControlLine(QIODevice* control, const QString& key, const QStringList& fields);
void sendControlKey(QIODevice* control, const QString& key);
void sendControlLine(QIODevice* control, const QString& key, const QString& field);
void sendError(QIODevice* control, const QString& message);
void sendDebug(QIODevice* control, const QString& message);

// The process-wide control device, set once by main before any line is written.
void setControlDevice(QIODevice* control);
QIODevice* controlDevice();

// Fatal path: one "ERROR" line, flushed, then the process ends with status 1.
// Safe from any thread: the first caller writes its line and ends the
// process without running static destructors; later callers never return.
[[noreturn]] void exitWithError(QIODevice* control, const QString& message);
[[noreturn]] void exitWithError(const QString& message);

// Engine lines written with the C stream (same stream as the control device).
void writeStderrLine(const QByteArray& line);

// The engine's progress lines, through writeStderrLine; main thread only.
void writeProgressLine(const char* text);
// The first field of a START_ITERATION line; the host reads the numbers.
enum class EngineStage {
    Loading = -1,
    BurnIn = 0,
    Phasing40 = 1,
    Phasing41 = 2,
    Consensus = 3,
    Imputation = 4,
    Output = 5,
    Finishing = 6,
};
void writeStartIteration(EngineStage stage, int iteration, int count);
// The target markers a window outputs and the held target-only records that
// go out with it.
void writeMarkersInWindow(int targetMarkers, int heldRecords);
