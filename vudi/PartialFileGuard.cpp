#include "vudi/PartialFileGuard.h"

#include <QFile>

#include <climits>
#include <cstring>

#include <unistd.h>

namespace {

const int kGuardedSignals = PartialFileGuard::kGuardedSignals;

// The signals a caller or a closed pipe may send whose default ends the process.
const int kSignals[kGuardedSignals] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE};

// Filled while the signals are held back; the handler only reads them.
char partialName[PATH_MAX + 1];
char journalName[PATH_MAX + 16];
volatile sig_atomic_t armed = 0;
// The caller's own handlers, filled while the signals are held back.
struct sigaction callerActions[kGuardedSignals];

void onSignal(int signal, siginfo_t* info, void* context);

// A handler of the caller's; not this guard's own, left by an earlier guard.
bool isHandler(const struct sigaction& action)
{
    if (action.sa_flags & SA_SIGINFO)
        return action.sa_sigaction != nullptr && action.sa_sigaction != onSignal;
    return action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN;
}

void removeFiles()
{
    if (armed) {
        unlink(partialName);
        unlink(journalName);
    }
}

void onSignal(int signal, siginfo_t* info, void* context)
{
    for (int i = 0; i < kGuardedSignals; ++i) {
        if (kSignals[i] != signal || !isHandler(callerActions[i]))
            continue;
        // Whether the signal ends the run is the caller's handler's matter;
        // when it returns, the write goes on.
        if (callerActions[i].sa_flags & SA_SIGINFO)
            callerActions[i].sa_sigaction(signal, info, context);
        else
            callerActions[i].sa_handler(signal);
        return;
    }
    removeFiles();
    struct sigaction byDefault;
    std::memset(&byDefault, 0, sizeof byDefault);
    byDefault.sa_handler = SIG_DFL;
    sigaction(signal, &byDefault, nullptr);
    raise(signal); // delivered once the handler returns
}

sigset_t guardedSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int s : kSignals)
        sigaddset(&set, s);
    return set;
}

} // namespace

PartialFileGuard::PartialFileGuard()
{
    const sigset_t set = guardedSignals();
    sigprocmask(SIG_BLOCK, &set, &previousMask);
    struct sigaction handler;
    std::memset(&handler, 0, sizeof handler);
    handler.sa_sigaction = onSignal;
    handler.sa_flags = SA_SIGINFO | SA_RESTART; // a chained handler returns into the write
    handler.sa_mask = set;
    for (int i = 0; i < kGuardedSignals; ++i) {
        sigaction(kSignals[i], nullptr, &previous[i]);
        callerActions[i] = previous[i];
        // A signal the caller ignores (nohup) stays ignored.
        if (previous[i].sa_handler != SIG_IGN)
            sigaction(kSignals[i], &handler, nullptr);
    }
    // A file-size limit then fails the write with EFBIG, which is discarded
    // and reported like a full disk, instead of killing the process.
    struct sigaction ignored;
    std::memset(&ignored, 0, sizeof ignored);
    ignored.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignored, &previousFileSizeAction);
}

PartialFileGuard::~PartialFileGuard()
{
    const sigset_t set = guardedSignals();
    sigprocmask(SIG_BLOCK, &set, nullptr);
    armed = 0;
    for (int i = 0; i < kGuardedSignals; ++i)
        sigaction(kSignals[i], &previous[i], nullptr);
    sigaction(SIGXFSZ, &previousFileSizeAction, nullptr);
    sigprocmask(SIG_SETMASK, &previousMask, nullptr);
}

void PartialFileGuard::arm(const QString& partialPath)
{
    const QByteArray name = QFile::encodeName(partialPath);
    if (!partialPath.isEmpty() && name.size() <= PATH_MAX) {
        std::memcpy(partialName, name.constData(), size_t(name.size()) + 1);
        std::memcpy(journalName, name.constData(), size_t(name.size()));
        std::memcpy(journalName + name.size(), "-journal", sizeof("-journal"));
        armed = 1;
    }
    release();
}

void PartialFileGuard::removeArmedFile()
{
    removeFiles();
    armed = 0;
}

void PartialFileGuard::release()
{
    if (!holding)
        return;
    holding = false;
    sigprocmask(SIG_SETMASK, &previousMask, nullptr);
}
