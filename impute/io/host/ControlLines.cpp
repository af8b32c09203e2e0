/*
 * Builds control lines as byte strings and writes them to a control device or to standard error.
 * Messages go through writeControlLine() to the device they are given, while progress and
 * iteration lines go straight to standard error through writeStderrLine(). exitWithError() chooses
 * between the two routes and ends the process.
 */
#include "impute/io/host/ControlLines.h"

#include <QFileDevice>
#include <QIODevice>
#include <QThread>

#include <atomic>
#include <initializer_list>
#include <cstdio>
#include <unistd.h>

namespace {

// Atomic because a failing thread may read it while another sets it.
std::atomic<QIODevice*> theControlDevice{nullptr};
std::atomic_flag fatalTaken = ATOMIC_FLAG_INIT;

// Key and fields in the local 8-bit encoding, each ending at its first NUL
// byte as a C string would.
void appendCString(QByteArray* line, const QString& text)
{
    const QByteArray bytes = text.toLocal8Bit();
    line->append(bytes.constData(), int(qstrlen(bytes.constData())));
}

// Key "ERROR" with field "x" gives ERROR, a tab, x and a newline; without fields the newline
// follows the key directly.
QByteArray lineBytes(const QString& key, const QStringList& fields)
{
    QByteArray line;
    appendCString(&line, key);
    for (const QString& field : fields) {
        line.append('\t');
        appendCString(&line, field);
    }
    line.append('\n');
    return line;
}

void flushDevice(QIODevice* control)
{
    if (auto* file = qobject_cast<QFileDevice*>(control))
        file->flush();
    fflush(stderr);
}

bool isStandardError(QIODevice* control)
{
    auto* file = qobject_cast<QFileDevice*>(control);
    // Compares descriptors, so a separate QFile opened on standard error is recognised too.
    return file && file->handle() == fileno(stderr);
}

}  // namespace

void writeControlLine(QIODevice* control, const QString& key, const QStringList& fields)
{
    if (!control)
        return;
    // The line is complete before it is written, so the device gets it in one call, not piece by
    // piece.
    control->write(lineBytes(key, fields));
    flushDevice(control);
}

void sendControlKey(QIODevice* control, const QString& key)
{
    writeControlLine(control, key, QStringList());
}

void sendControlLine(QIODevice* control, const QString& key, const QString& field)
{
    writeControlLine(control, key, QStringList{field});
}

void sendError(QIODevice* control, const QString& message)
{
    sendControlLine(control, QStringLiteral("ERROR"), message);
}

void sendDebug(QIODevice* control, const QString& message)
{
    sendControlLine(control, QStringLiteral("DEBUG_OUTPUT"), message);
}

void setControlDevice(QIODevice* control)
{
    theControlDevice.store(control);
}

QIODevice* controlDevice()
{
    return theControlDevice.load();
}

void exitWithError(QIODevice* control, const QString& message)
{
    // test_and_set() returns the old value: false for the first thread, which goes on to report,
    // and true for later ones, which wait here for the process to end.
    if (fatalTaken.test_and_set()) {
        // Another thread is already ending the process with its own line.
        for (;;)
            QThread::sleep(1);
    }
    // Standard error is written through the C stream, which locks itself:
    // the control QFile belongs to the main thread and this may run elsewhere.
    if (control && !isStandardError(control))
        sendError(control, message);
    else
        writeStderrLine(lineBytes(QStringLiteral("ERROR"), QStringList{message}));
    // _exit() skips the usual flushing, so output pending in C streams would be lost without this.
    fflush(nullptr);
    _exit(1);
}

void exitWithError(const QString& message)
{
    exitWithError(controlDevice(), message);
}

void writeStderrLine(const QByteArray& line)
{
    // One fwrite() holds the stream's lock for the whole line, so lines from different threads do
    // not mix. The caller supplies the newline.
    fwrite(line.constData(), 1, size_t(line.size()), stderr);
    fflush(stderr);
}

namespace {

// The numbers 2, 5 and 10 follow the key in that order, each after a tab.
QByteArray numbersLine(const char* key, std::initializer_list<int> numbers)
{
    QByteArray line(key);
    for (int number : numbers)
        line += '\t' + QByteArray::number(number);
    return line + '\n';
}

}  // namespace

void writeProgressLine(const char* text)
{
    writeStderrLine(QByteArray("PROGRESS_OUTPUT\t") + text + '\n');
}

void writeStartIteration(EngineStage stage, int iteration, int count)
{
    // The stage is sent as its enum value, so renumbering EngineStage changes what the receiver
    // reads.
    writeStderrLine(numbersLine("START_ITERATION", {int(stage), iteration, count}));
}

void writeMarkersInWindow(int targetMarkers, int heldRecords)
{
    writeStderrLine(numbersLine("MARKERS_IN_WINDOW", {targetMarkers, heldRecords}));
}
