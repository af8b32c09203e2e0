#include "standins/host/InterruptWatch.h"

#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

const int watched[] = {SIGINT, SIGTERM, SIGHUP};
volatile sig_atomic_t firstSignal = 0;
volatile sig_atomic_t workerPid = 0;
char temporaryFile[4096];
int wakeUp[2] = {-1, -1};

void stopNow(int signal)
{
    if (temporaryFile[0])
        unlink(temporaryFile);
    if (workerPid > 0)
        kill(pid_t(workerPid), SIGTERM);
    std::signal(signal, SIG_DFL);
    raise(signal);
}

// Only async-signal-safe calls: a flag and one byte down the pipe.
void onSignal(int signal)
{
    if (firstSignal != 0) {
        stopNow(signal);
        return;
    }
    firstSignal = signal;
    const int saved = errno;
    const char byte = 1;
    if (write(wakeUp[1], &byte, 1) < 0) {
        // The pipe is full or gone: the flag alone is checked between steps.
    }
    errno = saved;
}

} // namespace

InterruptWatch::InterruptWatch()
{
    if (pipe2(wakeUp, O_CLOEXEC | O_NONBLOCK) == 0) {
        m_notifier = new QSocketNotifier(wakeUp[0], QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, [this]() {
            char bytes[16];
            while (read(wakeUp[0], bytes, sizeof bytes) > 0) {
            }
            emit interrupted(int(firstSignal));
        });
    }
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a call blocked on a file (opening a FIFO that has no
    // writer) returns with EINTR, so the run can end with its summary.
    action.sa_flags = 0;
    for (int signal : watched)
        sigaction(signal, &action, nullptr);
}

InterruptWatch::~InterruptWatch()
{
    for (int signal : watched)
        std::signal(signal, SIG_DFL);
    delete m_notifier;
    for (int& fd : wakeUp) {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }
}

int InterruptWatch::received()
{
    return int(firstSignal);
}

QString InterruptWatch::signalName(int signal)
{
    switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    }
    return QString("signal %1").arg(signal);
}

void InterruptWatch::setTemporaryFile(const QString& path)
{
    // The first byte last: a handler never sees half a name.
    temporaryFile[0] = 0;
    const QByteArray name = QFile::encodeName(path);
    if (name.isEmpty() || size_t(name.size()) >= sizeof temporaryFile)
        return;
    memcpy(temporaryFile + 1, name.constData() + 1, size_t(name.size()));
    temporaryFile[0] = name.at(0);
}

void InterruptWatch::setWorker(qint64 pid)
{
    workerPid = sig_atomic_t(pid);
}

void InterruptWatch::endBySignal()
{
    const int signal = int(firstSignal);
    std::signal(signal, SIG_DFL);
    raise(signal);
    _exit(128 + signal);
}
