#pragma once

#include <QString>

#include <csignal>

// Removes the hidden file a result is being written to, and its journal,
// when SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM or SIGPIPE
// ends the process during the write; the signal then ends the process as it
// would have. SIGXFSZ is ignored meanwhile, so a file-size limit fails the
// write instead of ending the process. Only one guard is armed at
// a time. The signals are held back from construction until arm(), so no
// file is created unguarded.
class PartialFileGuard
{
public:
    static const int kGuardedSignals = 8;

    PartialFileGuard();
    ~PartialFileGuard();
    PartialFileGuard(const PartialFileGuard&) = delete;
    PartialFileGuard& operator=(const PartialFileGuard&) = delete;

    // From here the file is removed on those signals; empty guards nothing.
    void arm(const QString& partialPath);

private:
    void release();

    sigset_t previousMask;
    struct sigaction previous[kGuardedSignals];
    struct sigaction previousFileSizeAction;
    bool holding = true;
};
