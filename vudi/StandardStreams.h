#pragma once

#include <QByteArray>

#include <csignal>

// Where the run's own lines go. A standard stream that the caller closed, or
// that leads to a closed pipe, a full device or a terminal that went away,
// loses the line and nothing else: the run goes on, and its result and its
// one error line are what tell the caller how it ended.
class StandardStreams
{
public:
    // Puts /dev/null on the standard streams the caller started the process
    // without, before anything is opened: a file the run opens must not take
    // their number and receive the run's lines. Call first in main.
    static void claimClosed();
    // The bytes on standard output or standard error, unbuffered.
    static void toOutput(const QByteArray& bytes);
    static void toError(const QByteArray& bytes);
};

// While alive, a write to a closed pipe on this thread fails with EPIPE
// instead of ending the process with SIGPIPE. The signals such writes raise
// meanwhile are taken at the end, unless SIGPIPE was held back already (then
// they are the caller's). A SIGPIPE sent from outside meanwhile is taken too.
class ClosedPipeShield
{
public:
    ClosedPipeShield();
    ~ClosedPipeShield();
    ClosedPipeShield(const ClosedPipeShield&) = delete;
    ClosedPipeShield& operator=(const ClosedPipeShield&) = delete;

private:
    sigset_t previousMask;
    bool takesRaisedSignals = false;
};
