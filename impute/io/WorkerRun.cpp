#include "impute/io/WorkerRun.h"

// Placeholder until the readers, writer and engine driver exist: the worker
// ends right after announcing start-up.
void runWorker(const ImputeOpts&, QIODevice*)
{
}
