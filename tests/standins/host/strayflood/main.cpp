// Another local process that floods the host's port with connections that
// are not the worker's, as a local user could:
//
//   strayflood (--port=N | --pid=HOSTPID) [--behaviour=send] [--rate=40]
//              [--hold=4000] [--seconds=600] [--ready=FILE] [--report=FILE]
//
// Behaviours: "hold" connects and holds the socket; "send" sends a few bytes
// (an empty output window) and holds it; "halfopen" sends them, shuts its
// sending side as the worker does at the end of a send, and holds it;
// "churn" connects and resets at once. Held sockets are never read; the
// oldest is closed when --hold are held. With --pid the port is the
// 127.0.0.1 port that process listens on (waited for).
//
// Ends when the port refuses a connection (the host has finished: status 0)
// or after --seconds (status 3). --ready is written after the first ten
// connections, --report at the end ("host ended" or "time limit", then the
// connections made).
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

double now()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

void writeFile(const std::string& path, const std::string& text)
{
    if (path.empty())
        return;
    const std::string part = path + ".part";
    if (FILE* file = fopen(part.c_str(), "w")) {
        fputs(text.c_str(), file);
        fclose(file);
        rename(part.c_str(), path.c_str());
    }
}

// The 127.0.0.1 port a process listens on; 0 while there is none.
int listeningPort(long pid)
{
    std::set<std::string> inodes;
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    if (DIR* fds = opendir(folder.c_str())) {
        char target[64];
        while (const dirent* entry = readdir(fds)) {
            const ssize_t n = readlinkat(dirfd(fds), entry->d_name, target, sizeof target - 1);
            if (n > 9 && strncmp(target, "socket:[", 8) == 0)
                inodes.insert(std::string(target + 8, size_t(n) - 9));
        }
        closedir(fds);
    }
    FILE* table = fopen("/proc/net/tcp", "r");
    if (!table)
        return 0;
    char line[512];
    int port = 0;
    fgets(line, sizeof line, table);
    while (port == 0 && fgets(line, sizeof line, table)) {
        char local[64], remote[64], state[8], inode[32];
        if (sscanf(line, "%*s %63s %63s %7s %*s %*s %*s %*s %*s %31s", local, remote, state, inode) == 4
            && strcmp(state, "0A") == 0 && strncmp(local, "0100007F:", 9) == 0 && inodes.count(inode))
            port = int(strtol(local + 9, nullptr, 16));
    }
    fclose(table);
    return port;
}

struct Pending
{
    int fd;
    double since;
};

} // namespace

int main(int argc, char** argv)
{
    int port = 0;
    long pid = 0;
    std::string behaviour = "send", ready, report;
    double rate = 40, seconds = 600;
    size_t holdLimit = 4000;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const std::string value = a.substr(a.find('=') + 1);
        if (a.rfind("--port=", 0) == 0)
            port = atoi(value.c_str());
        else if (a.rfind("--pid=", 0) == 0)
            pid = atol(value.c_str());
        else if (a.rfind("--behaviour=", 0) == 0)
            behaviour = value;
        else if (a.rfind("--rate=", 0) == 0)
            rate = atof(value.c_str());
        else if (a.rfind("--hold=", 0) == 0)
            holdLimit = size_t(atol(value.c_str()));
        else if (a.rfind("--seconds=", 0) == 0)
            seconds = atof(value.c_str());
        else if (a.rfind("--ready=", 0) == 0)
            ready = value;
        else if (a.rfind("--report=", 0) == 0)
            report = value;
        else {
            fprintf(stderr, "strayflood: unknown argument %s\n", argv[i]);
            return 2;
        }
    }
    if ((port <= 0 && pid <= 0) || rate <= 0
        || (behaviour != "hold" && behaviour != "send" && behaviour != "halfopen" && behaviour != "churn")) {
        fprintf(stderr, "strayflood: needs --port or --pid, a rate above 0 and a known behaviour\n");
        return 2;
    }
    const double start = now();
    while (port <= 0 && now() - start < seconds) {
        port = listeningPort(pid);
        if (port <= 0)
            usleep(20000);
    }
    rlimit files;
    if (getrlimit(RLIMIT_NOFILE, &files) == 0) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
        if (files.rlim_cur < holdLimit + 64)
            holdLimit = files.rlim_cur > 128 ? size_t(files.rlim_cur) - 64 : 64;
    }
    sockaddr_in host;
    memset(&host, 0, sizeof host);
    host.sin_family = AF_INET;
    host.sin_port = htons(uint16_t(port));
    host.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const char bytes[16] = {};

    std::vector<Pending> connecting; // not yet connected: the host's queue may be full
    std::deque<int> held;
    long made = 0;
    bool hostEnded = false;
    const double begin = now();
    while (!hostEnded && port > 0 && now() - start < seconds) {
        // Paced: the connections due by now, each started without waiting.
        const long due = long((now() - begin) * rate) + 1;
        while (made + long(connecting.size()) < due && !hostEnded) {
            const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (fd < 0)
                break;
            if (connect(fd, reinterpret_cast<const sockaddr*>(&host), sizeof host) == 0 || errno == EINPROGRESS) {
                connecting.push_back({fd, now()});
            } else {
                hostEnded = errno == ECONNREFUSED;
                close(fd);
                if (!hostEnded)
                    break;
            }
        }
        std::vector<pollfd> watched;
        for (const Pending& p : connecting)
            watched.push_back({p.fd, POLLOUT, 0});
        const double wait = (double(due) / rate) - (now() - begin);
        poll(watched.data(), nfds_t(watched.size()), wait > 0 ? int(wait * 1000) + 1 : 0);
        std::vector<Pending> still;
        for (size_t i = 0; i < connecting.size(); ++i) {
            const int fd = connecting[i].fd;
            if (watched[i].revents == 0) {
                // A connect the host's full queue held back for 3 s is given up.
                if (now() - connecting[i].since < 3) {
                    still.push_back(connecting[i]);
                } else {
                    close(fd);
                    ++made;
                }
                continue;
            }
            int failure = 0;
            socklen_t size = sizeof failure;
            getsockopt(fd, SOL_SOCKET, SO_ERROR, &failure, &size);
            ++made;
            if (failure != 0) {
                hostEnded = hostEnded || failure == ECONNREFUSED;
                close(fd);
                continue;
            }
            if (behaviour == "churn") {
                const linger reset = {1, 0};
                setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
                close(fd);
                continue;
            }
            if (behaviour != "hold")
                send(fd, bytes, sizeof bytes, MSG_NOSIGNAL);
            if (behaviour == "halfopen")
                shutdown(fd, SHUT_WR);
            held.push_back(fd);
            if (held.size() > holdLimit) {
                close(held.front());
                held.pop_front();
            }
        }
        connecting.swap(still);
        if (made >= 10 && !ready.empty()) {
            writeFile(ready, std::to_string(made) + "\n");
            ready.clear();
        }
    }
    for (const Pending& p : connecting)
        close(p.fd);
    for (int fd : held)
        close(fd);
    writeFile(report, std::string(hostEnded ? "host ended" : "time limit") + " after " + std::to_string(made)
                          + " connections\n");
    return hostEnded ? 0 : 3;
}
