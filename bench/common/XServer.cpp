/*
 * Runs a private Xvfb. start spawns it with -displayfd pointing at a pipe, reads the display
 * number it writes, and checks that the display accepts a connection. The destructor terminates
 * and reaps it. cpuSeconds sums the CPU time of its threads from /proc.
 */
#include "bench/common/XServer.h"

#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <dirent.h>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace bench {

XServer::~XServer()
{
    // pid is -1 when start was never called or the spawn failed. After a later failure in start
    // the server is still running and is stopped here.
    if (pid > 0) {
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
    }
}

double XServer::cpuSeconds() const
{
    // each thread's /proc/PID/task/TID/schedstat starts with its time on a CPU, in ns
    double total = 0;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    // If the process is gone the directory does not open and the total is 0. A thread that exits
    // mid-scan is skipped.
    if (DIR* dir = opendir(tasks.c_str())) {
        while (dirent* e = readdir(dir)) {
            if (e->d_name[0] == '.')
                continue;
            if (FILE* f = std::fopen((tasks + "/" + e->d_name + "/schedstat").c_str(), "r")) {
                unsigned long long ns = 0;
                if (std::fscanf(f, "%llu", &ns) == 1)
                    total += (double)ns * 1e-9;
                std::fclose(f);
            }
        }
        closedir(dir);
    }
    return total;
}

bool XServer::start(std::string& error)
{
    int fds[2];
    if (pipe(fds) != 0) {
        error = "no pipe";
        return false;
    }
    // Only the read end is close-on-exec. The write end must survive into Xvfb, whose number is
    // passed in -displayfd.
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    const std::string fd = std::to_string(fds[1]);
    const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-noreset", "-screen", "0", "1920x1800x24",
                          "-nolisten", "tcp", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Xvfb's stdout and stderr go to /dev/null.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int rc = posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's write end closed, an Xvfb that exits without writing gives end of file,
    // and the loop stops early instead of waiting out the deadline.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        pid = -1;
        error = "could not start Xvfb (Debian: xvfb)";
        return false;
    }
    std::string number;
    struct pollfd wait = {fds[0], POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    // Collects characters one at a time until a newline, end of file or a read error, for at most
    // 15 s in 100 ms polls. For example, "12" then a newline gives ":12".
    while (std::chrono::steady_clock::now() < deadline) {
        if (poll(&wait, 1, 100) <= 0)
            continue;
        char c;
        if (read(fds[0], &c, 1) <= 0 || c == '\n')
            break;
        number += c;
    }
    close(fds[0]);
    if (number.empty()) {
        error = "Xvfb did not report a display";
        return false;
    }
    name = ":" + number;
    // A connection opened and closed at once, only to prove the display takes connections.
    if (Display* d = XOpenDisplay(name.c_str())) {
        XCloseDisplay(d);
        return true;
    }
    error = "Xvfb's display " + name + " takes no connection";
    return false;
}

} // namespace bench
