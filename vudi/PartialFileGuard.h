#pragma once

#include <QString>

#include <csignal>

// Removes the hidden file a result is being written to, and its journal,
// when SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM or SIGPIPE
// ends the process while the guard lives; the signal then ends the process
// as it would have. A signal the caller ignores stays ignored, and one the
// caller handles itself goes on to its handler (a fuzzer's time-out alarm),
// which decides what it means. SIGXFSZ is ignored meanwhile, so a file-size
// limit fails the write instead of ending the process. Only one guard is
// armed at a time. The signals are held back from construction until arm(),
// so no file is created unguarded.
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
    // Removes the armed file and its journal now; safe on the way out of
    // the process.
    static void removeArmedFile();

private:
    void release();

    sigset_t previousMask;
    struct sigaction previous[kGuardedSignals];
    struct sigaction previousFileSizeAction;
    bool holding = true;
};
