/*
 * Prepares the process, parses the options, announces readiness and runs the worker. The heap,
 * message and locale settings come before the application object, and the control stream is opened
 * before parsing so that option errors can be reported on it. A failed start returns 1, a
 * completed run 0.
 */
#include "impute/engine/FreedMemory.h"
#include "impute/io/host/ControlLines.h"
#include "impute/io/host/PathBytes.h"
#include "impute/io/host/ProcessSetup.h"
#include "impute/io/streams/ImputeOpts.h"
#include "impute/worker/WorkerRun.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

namespace {

const char missingPortText[] =
    "No --ipcPort param provided.\n\n"
    "Expected a localhost port to communicate over with a QDataStream.\n\n"
    "If you are seeing this, you are probably trying to run this program outside of the "
    "Orvix sub-process context it was designed for.";

// Nothing may use the control device once main's scope is gone.
struct ControlDeviceScope
{
    explicit ControlDeviceScope(QIODevice* control) { setControlDevice(control); }
    ~ControlDeviceScope() { setControlDevice(nullptr); }
};

}  // namespace

int main(int argc, char** argv)
{
    returnLargeBlocksOnFree();
    shareOneHeapAcrossThreads();
    routeQtMessagesToControlLines();
    useCLocale();
    QCoreApplication app(argc, argv);
    // On Unix, QCoreApplication sets the locale from the environment, so the C locale has to be
    // chosen again.
    useCLocale();
    keepPathBytes();

    QFile control;
    // The handle is not closed with the file object, so stderr outlives it.
    if (!control.open(stderr, QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
        return 1;
    ControlDeviceScope scope(&control);

    ImputeOpts options;
    QString error;
    if (!options.parse(QCoreApplication::arguments(), &error)) {
        sendError(&control, error);
        return 1;
    }
    if (options.ipcport < 0) {
        sendError(&control, QString::fromLatin1(missingPortText));
        return 1;
    }
    sendControlKey(&control, QStringLiteral("STARTUP_COMPLETE"));

    runWorker(options, &control);
    return 0;
}
