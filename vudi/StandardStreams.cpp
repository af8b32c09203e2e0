/*
 * Writes the run's lines straight to descriptors 1 and 2, and fills closed standard descriptors at
 * the start. Both outputs go through one loop, which holds SIGPIPE back while it writes. A stream
 * that fails costs the rest of its line and reports nothing to the caller.
 */
#include "vudi/StandardStreams.h"

#include <cerrno>

#include <fcntl.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

namespace {

sigset_t pipeSignal()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    return set;
}

void writeAll(int fd, const QByteArray& bytes)
{
    ClosedPipeShield shield;
    const char* data = bytes.constData();
    size_t left = size_t(bytes.size());
    while (left > 0) {
        const ssize_t n = write(fd, data, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return; // closed, full or hung up: the rest of the line is dropped
        data += n;
        left -= size_t(n);
    }
}

} // namespace

void StandardStreams::claimClosed()
{
    for (int fd = 0; fd <= 2; ++fd) {
        // Going upwards keeps the lower numbers filled, so the lowest free one is fd itself.
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // open takes the lowest free number, which is this one.
        const int null = open("/dev/null", O_RDWR);
        if (null >= 0 && null != fd)
            close(null);
    }
}

void StandardStreams::toOutput(const QByteArray& bytes)
{
    writeAll(STDOUT_FILENO, bytes);
}

void StandardStreams::toError(const QByteArray& bytes)
{
    writeAll(STDERR_FILENO, bytes);
}

ClosedPipeShield::ClosedPipeShield()
{
    const sigset_t set = pipeSignal();
    pthread_sigmask(SIG_BLOCK, &set, &previousMask);
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    takesRaisedSignals = !sigismember(&previousMask, SIGPIPE) && !sigismember(&pending, SIGPIPE);
}

ClosedPipeShield::~ClosedPipeShield()
{
    if (takesRaisedSignals) {
        const sigset_t set = pipeSignal();
        const timespec now = {0, 0};
        // The zero timeout makes this a poll. It must take the pending signal before the old mask
        // returns, or SIGPIPE would be delivered then.
        while (sigtimedwait(&set, nullptr, &now) == SIGPIPE) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
}
