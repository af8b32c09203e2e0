/*
 * Probes descriptors 0 to 2 and fills closed ones from /dev/null, noting them for inputClosed().
 */
#include "standins/host/StandardStreams.h"

#include <fcntl.h>
#include <unistd.h>

namespace {
bool closedAtStart[3] = {false, false, false};
}

void StandardStreams::keepOpen()
{
    // Going upwards fills lower numbers first, which open() would otherwise pick.
    for (int fd = 0; fd < 3; ++fd) {
        if (fcntl(fd, F_GETFD) >= 0)
            continue;
        closedAtStart[fd] = true;
        // The lowest free descriptor is this one.
        const int null = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (null >= 0 && null != fd) {
            dup2(null, fd);
            close(null);
        }
    }
}

bool StandardStreams::inputClosed()
{
    return closedAtStart[0];
}
