#pragma once

class ImputeOpts;
class QIODevice;

// The worker's job after "STARTUP_COMPLETE": builds the readers, the writer
// and the window source and runs the engine over them. Returns when the
// whole run is done; fatal errors end the process from where they occur.
void runWorker(const ImputeOpts& options, QIODevice* control);
