#pragma once

#include <string>
#include <sys/types.h>

namespace local_server {

// What crosses the loopback to and from a TCP port, captured by tcpdump (installed by
// scripts/setup.sh; the tests run as root) from the constructor's return, when tcpdump reports
// that it listens, until finish(). Throws std::runtime_error when tcpdump does not start.
class LoopbackCapture {
public:
    explicit LoopbackCapture(unsigned port);
    ~LoopbackCapture();
    LoopbackCapture(const LoopbackCapture&) = delete;
    LoopbackCapture& operator=(const LoopbackCapture&) = delete;

    // Waits until the server has closed every connection the capture saw opened (throws
    // std::runtime_error when none was seen or one is still open after a minute), so that all
    // of their packets are in it; then stops tcpdump and returns the capture file's bytes, where
    // the packets' payloads stand as they were sent.
    std::string finish();

private:
    void stop();  // tcpdump ended, the folder removed

    unsigned port_;
    std::string folder_;
    pid_t tcpdump_ = -1;
};

} // namespace local_server
