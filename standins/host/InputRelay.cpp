/*
 * Copies an input that is not a regular file into a pipe on a thread of its own, so that waiting
 * for data can be broken off. The thread polls the data together with two stop descriptors, the
 * interrupt's and the relay's own quit pipe. Destruction follows a fixed order: ask the thread to
 * quit, join it, then close what is still open.
 */
#include "standins/host/InputRelay.h"

#include "standins/host/InterruptWatch.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

InputRelay::~InputRelay()
{
    if (m_thread.joinable()) {
        const char byte = 1;
        if (write(m_quit[1], &byte, 1) < 0) {
            // The pipe holds a byte already.
        }
        m_thread.join();
    }
    // Joined first, the thread can no longer use these. A descriptor handed out or already closed
    // is -1 and is skipped.
    for (int fd : {m_source, m_pipe[0], m_pipe[1], m_quit[0], m_quit[1]})
        if (fd >= 0)
            close(fd);
}

int InputRelay::readable(int input)
{
    struct stat info;
    if (input < 0)
        return -1;
    if (fstat(input, &info) != 0 || S_ISDIR(info.st_mode)) {
        close(input);
        return -1;
    }
    return S_ISREG(info.st_mode) ? input : start(input);
}

int InputRelay::start(int source)
{
    m_source = source;
    // The write end must not block: a slow reader would otherwise hold the thread in write(),
    // where no stop reaches it. After a failure the destructor closes what was opened.
    if (pipe2(m_pipe, O_CLOEXEC) != 0 || pipe2(m_quit, O_CLOEXEC | O_NONBLOCK) != 0
        || fcntl(m_pipe[1], F_SETFL, O_NONBLOCK) != 0)
        return -1;
    m_thread = std::thread([this]() { carry(); });
    // htslib owns the read end from here on.
    const int readEnd = m_pipe[0];
    m_pipe[0] = -1;
    return readEnd;
}

namespace {

// Waits until fd is ready for events or the run is to stop; false for a stop.
bool waitFor(int fd, short events, int quit)
{
    // poll() skips a negative descriptor, so a missing interrupt watch does no harm here.
    pollfd fds[3] = {{fd, events, 0}, {InterruptWatch::stopDescriptor(), POLLIN, 0}, {quit, POLLIN, 0}};
    for (;;) {
        if (poll(fds, 3, -1) < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // A stop is looked at before the data, so an input that is ready all the time cannot put
        // it off.
        if (fds[1].revents || fds[2].revents)
            return false;
        if (fds[0].revents)
            return true;
    }
}

} // namespace

void InputRelay::carry()
{
    // A reader that has closed its end must give EPIPE here, not end the host.
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
    char buffer[1 << 16];
    while (waitFor(m_source, POLLIN, m_quit[0])) {
        const ssize_t n = read(m_source, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n < 0)
            m_readFailed = true;
        if (n <= 0 || !pass(buffer, n))
            break;
    }
    // This close is what the reader sees as the end of the input.
    close(m_pipe[1]);
    m_pipe[1] = -1;
}

bool InputRelay::pass(const char* bytes, long size)
{
    while (size > 0) {
        if (!waitFor(m_pipe[1], POLLOUT, m_quit[0]))
            return false;
        // A pipe may take only part: of 65536 bytes with 4096 taken, the next turn offers the
        // other 61440.
        const ssize_t n = write(m_pipe[1], bytes, size_t(size));
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n < 0)
            return false;
        bytes += n;
        size -= n;
    }
    return true;
}
