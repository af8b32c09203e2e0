#include "standins/host/InterruptWatch.h"

#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// How a signal is taken: asked (a user or a supervisor wants the run
// stopped; asked again later, it stops at once), repeated (a notice that
// comes again and again while its cause lasts: SIGXCPU each second past the
// soft limit, SIGXFSZ at each write past the file size limit, a timer's
// signal; any repeat is the same interruption) or unheeded.
enum Kind : char { NotWatched, Asked, Repeated, Unheeded };

// The signals whose default action ends the process and that come from
// outside it: a user, a batch scheduler before a limit, the kernel at a
// limit, a timer; the real-time signals are added to them. Not here: SIGKILL
// and SIGSTOP, which cannot be caught, and the faults raised in the process
// itself by a bad instruction or abort() (SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGTRAP, SIGSYS, SIGABRT), after which it cannot go on. SIGPIPE comes when
// a write meets a closed pipe (standard error read by a program that has
// gone): the write fails instead, and the run goes on to its summary.
const struct
{
    int signal;
    Kind kind;
} fixedSignals[] = {
    {SIGHUP, Asked},       {SIGINT, Asked},        {SIGQUIT, Asked},      {SIGTERM, Asked},
    {SIGUSR1, Repeated},   {SIGUSR2, Repeated},    {SIGALRM, Repeated},   {SIGVTALRM, Repeated},
    {SIGPROF, Repeated},   {SIGXCPU, Repeated},    {SIGXFSZ, Repeated},   {SIGIO, Repeated},
    {SIGPWR, Repeated},    {SIGSTKFLT, Repeated},  {SIGPIPE, Unheeded},
};

Kind kinds[NSIG];
// What a second interruption writes, by signal: built beforehand, as a
// handler may only write.
char againLines[NSIG][96];
pid_t hostPid = 0;
volatile sig_atomic_t firstSignal = 0;
volatile sig_atomic_t workerPid = 0;
timespec firstSignalTime;
char temporaryFile[4096];
char summaryFile[4096];
char headerFile[4096];
char summaryTemporary[4096];
int wakeUp[2] = {-1, -1};
int stopped[2] = {-1, -1};

// timeout(1) and a signal sent to the process group deliver one signal twice,
// microseconds apart: a repeat this soon is the same interruption.
const long repeatNanoseconds = 250 * 1000 * 1000L;

bool repeatsFirst(int signal)
{
    if (signal != firstSignal)
        return false;
    if (kinds[signal] != Asked)
        return true;
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long elapsed = (now.tv_sec - firstSignalTime.tv_sec) * 1000000000LL
        + (now.tv_nsec - firstSignalTime.tv_nsec);
    return elapsed < repeatNanoseconds;
}

// Ends the process by the signal, as if it had not been caught. A run that
// has cleaned up leaves no core dump (SIGQUIT, SIGXCPU and SIGXFSZ would).
[[noreturn]] void raiseUncaught(int signal)
{
    const rlimit noCore = {0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    std::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
    _exit(128 + signal);
}

// An old summary would tell of an earlier run: without time to write the
// new one, it goes.
void stopNow(int signal)
{
    for (const char* path : {temporaryFile, headerFile, summaryTemporary, summaryFile})
        if (path[0])
            unlink(path);
    // A stopped worker would keep the SIGTERM pending for ever.
    if (workerPid > 0) {
        kill(pid_t(workerPid), SIGTERM);
        kill(pid_t(workerPid), SIGCONT);
    }
    const char* line = againLines[signal];
    if (write(STDERR_FILENO, line, strlen(line)) < 0) {
        // Nowhere to tell it.
    }
    raiseUncaught(signal);
}

void setPath(char* buffer, size_t size, const QString& path)
{
    // The first byte last: a handler never sees half a name.
    buffer[0] = 0;
    const QByteArray name = QFile::encodeName(path);
    if (name.isEmpty() || size_t(name.size()) >= size)
        return;
    memcpy(buffer + 1, name.constData() + 1, size_t(name.size()));
    buffer[0] = name.at(0);
}

// Only async-signal-safe calls: a flag and one byte down the pipe.
void onSignal(int signal)
{
    // The worker between its fork and its exec shares the pipes: it ends as
    // it would after the exec.
    if (getpid() != hostPid) {
        std::signal(signal, SIG_DFL);
        raise(signal);
        return;
    }
    if (kinds[signal] == Unheeded)
        return;
    if (firstSignal != 0) {
        if (!repeatsFirst(signal))
            stopNow(signal);
        return;
    }
    clock_gettime(CLOCK_MONOTONIC, &firstSignalTime);
    firstSignal = signal;
    const int saved = errno;
    const char byte = 1;
    if (write(wakeUp[1], &byte, 1) < 0) {
        // The pipe is full or gone: the flag alone is checked between steps.
    }
    if (write(stopped[1], &byte, 1) < 0) {
        // No watch: nothing waits on it.
    }
    errno = saved;
}

} // namespace

InterruptWatch::InterruptWatch()
{
    if (pipe2(stopped, O_CLOEXEC | O_NONBLOCK) != 0)
        stopped[0] = stopped[1] = -1;
    if (pipe2(wakeUp, O_CLOEXEC | O_NONBLOCK) == 0) {
        m_notifier = new QSocketNotifier(wakeUp[0], QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, [this]() {
            char bytes[16];
            while (read(wakeUp[0], bytes, sizeof bytes) > 0) {
            }
            emit interrupted(int(firstSignal));
        });
    }
    hostPid = getpid();
    for (const auto& watched : fixedSignals)
        kinds[watched.signal] = watched.kind;
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
        kinds[signal] = Repeated;
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a call blocked on a file (opening a FIFO that has no
    // writer) returns with EINTR, so the run can end with its summary.
    action.sa_flags = 0;
    for (int signal : endingSignals()) {
        const QByteArray line = "imputehost: error: interrupted again by " + signalName(signal).toLatin1()
            + "; stopped at once\n";
        qstrncpy(againLines[signal], line.constData(), sizeof againLines[signal]);
        sigaction(signal, &action, nullptr);
    }
}

InterruptWatch::~InterruptWatch()
{
    for (int signal : endingSignals())
        std::signal(signal, SIG_DFL);
    delete m_notifier;
    for (int* pipeEnds : {wakeUp, stopped}) {
        for (int i = 0; i < 2; ++i) {
            if (pipeEnds[i] >= 0)
                close(pipeEnds[i]);
            pipeEnds[i] = -1;
        }
    }
}

int InterruptWatch::received()
{
    return int(firstSignal);
}

QVector<int> InterruptWatch::endingSignals()
{
    QVector<int> ending;
    for (const auto& watched : fixedSignals)
        ending.append(watched.signal);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
        ending.append(signal);
    return ending;
}

bool InterruptWatch::interrupts(int signal)
{
    for (const auto& watched : fixedSignals)
        if (watched.signal == signal)
            return watched.kind != Unheeded;
    return signal >= SIGRTMIN && signal <= SIGRTMAX;
}

QString InterruptWatch::signalName(int signal)
{
    // As kill -l names them.
    if (signal >= SIGRTMIN && signal <= SIGRTMAX)
        return signal == SIGRTMIN ? QString("SIGRTMIN") : QString("SIGRTMIN+%1").arg(signal - SIGRTMIN);
    const char* abbreviation = sigabbrev_np(signal);
    if (abbreviation)
        return QString("SIG") + abbreviation;
    return QString("signal %1").arg(signal);
}

void InterruptWatch::setTemporaryFile(const QString& path)
{
    setPath(temporaryFile, sizeof temporaryFile, path);
}

void InterruptWatch::setHeaderFile(const QString& path)
{
    setPath(headerFile, sizeof headerFile, path);
}

void InterruptWatch::setSummaryTemporary(const QString& path)
{
    setPath(summaryTemporary, sizeof summaryTemporary, path);
}

int InterruptWatch::stopDescriptor()
{
    return stopped[0];
}

void InterruptWatch::setSummaryFile(const QString& path)
{
    setPath(summaryFile, sizeof summaryFile, path);
}

void InterruptWatch::setWorker(qint64 pid)
{
    workerPid = sig_atomic_t(pid);
}

void InterruptWatch::endBySignal()
{
    raiseUncaught(int(firstSignal));
}
