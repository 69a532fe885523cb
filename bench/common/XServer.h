// An Xvfb server of the benchmark's own, for measuring the editor in real windows: started on
// a free display number (Xvfb picks it, -displayfd), stopped with the object.
#pragma once

#include <string>
#include <sys/types.h>

namespace bench {

class XServer {
public:
    XServer() = default;
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // Starts Xvfb with a screen that takes the editor at 200 %; false with the reason.
    bool start(std::string& error);
    const std::string& displayName() const { return name; }
    // CPU time the server has used so far, in seconds (all its threads).
    double cpuSeconds() const;

private:
    pid_t pid = -1;
    std::string name;  // ":N"
};

} // namespace bench
