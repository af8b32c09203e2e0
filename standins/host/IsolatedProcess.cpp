#include "standins/host/IsolatedProcess.h"

#include <climits>
#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

// Runs in the child between fork and exec: only async-signal-safe calls.
// Marked close-on-exec rather than closed, so that QProcess's own pipe still
// reports a program that cannot be run.
void IsolatedProcess::setupChildProcess()
{
    if (syscall(SYS_close_range, 3U, UINT_MAX, CLOSE_RANGE_CLOEXEC) == 0)
        return;
    // Kernels before 5.11. A descriptor inherited from the host's parent may
    // lie above the soft limit.
    rlimit limit;
    const int highest = getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_max != RLIM_INFINITY
        ? int(qMin<rlim_t>(limit.rlim_max, 1 << 16))
        : 1 << 16;
    for (int fd = 3; fd < highest; ++fd) {
        const int flags = fcntl(fd, F_GETFD);
        if (flags >= 0 && !(flags & FD_CLOEXEC))
            fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    }
}
