/*
 * Writes control lines, a key and its fields separated by tabs, to a device, and ends the process
 * on a fatal error. The send functions all go through writeControlLine(), which flushes after the
 * newline so that a line does not wait in a buffer. The device stored by setControlDevice() serves
 * callers of exitWithError() that have none at hand.
 */
#include "impute/io/ControlLines.h"

#include <QFileDevice>
#include <QIODevice>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <unistd.h>

namespace {

std::atomic<QIODevice*> theControlDevice{nullptr};
std::atomic_flag fatalTaken = ATOMIC_FLAG_INIT;

void writeCString(QIODevice* control, const QString& text)
{
    // Each piece ends at its first NUL byte, as a C string would.
    const QByteArray bytes = text.toLocal8Bit();
    control->write(bytes.constData(), qstrlen(bytes.constData()));
}

void flushDevice(QIODevice* control)
{
    // Devices that are not files have no flush() to call; standard error is flushed in either
    // case.
    if (auto* file = qobject_cast<QFileDevice*>(control))
        file->flush();
    fflush(stderr);
}

}  // namespace

void writeControlLine(QIODevice* control, const QString& key, const QStringList& fields)
{
    // Without a device the line is dropped silently, so callers need no check of their own.
    if (!control)
        return;
    writeCString(control, key);
    for (const QString& field : fields) {
        control->write("\t", 1);
        writeCString(control, field);
    }
    control->write("\n", 1);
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
    // The first caller finds the flag clear and goes on; later ones sleep until _exit() ends them,
    // so a single ERROR line goes out.
    if (fatalTaken.test_and_set()) {
        // Another thread is already ending the process with its own line.
        for (;;)
            QThread::sleep(1);
    }
    if (control)
        sendError(control, message);
    else
        writeStderrLine("ERROR\t" + message.toLocal8Bit() + "\n");
    // _exit() flushes no C streams and runs no exit handlers or static destructors, which other
    // threads may still depend on.
    fflush(nullptr);
    _exit(1);
}

void exitWithError(const QString& message)
{
    exitWithError(controlDevice(), message);
}

void writeStderrLine(const QByteArray& line)
{
    fwrite(line.constData(), 1, size_t(line.size()), stderr);
    fflush(stderr);
}
