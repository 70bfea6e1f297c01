/*
 * Runs tcpdump as a child process on the loopback interface and returns its raw capture file. The
 * constructor returns only once the child's log says it listens, so connections made afterwards
 * are in the capture. finish() polls the growing file through a second, reading tcpdump until the
 * server has closed the connections, then ends the child and reads the bytes. The child's pid and
 * the temporary folder are the shared state; stop() releases both, from finish(), the destructor
 * or a failed start.
 */
#include "loopback_capture.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace local_server {
namespace {

// A file that cannot be opened reads as an empty string, not as an error.
std::string fileText(const std::string& name)
{
    std::ifstream file(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Calls done() every 20 ms until it returns true; false when it has not within the time.
template <typename Done>
bool waitFor(std::chrono::seconds limit, Done done)
{
    // The time is checked after a failed done(), so done() runs at least once, and a slow call can
    // overrun the limit.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// The port after the last dot of "127.0.0.1.3306".
unsigned portOf(const std::string& address)
{
    // For "127.0.0.1.3306" the last dot is at index 9, which leaves "3306". Text without a dot
    // gives 0; text after the dot that is no number makes std::stoul throw.
    const auto dot = address.rfind('.');
    return dot == std::string::npos ? 0 : static_cast<unsigned>(std::stoul(address.substr(dot + 1)));
}

} // namespace

LoopbackCapture::LoopbackCapture(unsigned port) : port_(port)
{
    // mkdtemp writes the folder's real name over the X's, so this has to be a writable array.
    char folder[] = "/tmp/zelmora-capture.XXXXXX";
    if (mkdtemp(folder) == nullptr)
        throw std::runtime_error("no folder for the capture");
    folder_ = folder;
    const std::string capture = folder_ + "/capture.pcap";
    const std::string log = folder_ + "/tcpdump.log";
    const std::string filter = "tcp port " + std::to_string(port_);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT, 0600);
    // Comes after the open: standard error joins the log, and that is where tcpdump writes
    // "listening on lo".
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    // With -U each packet is written to the file as it is captured; otherwise finish() could poll
    // a file that lags behind the traffic.
    const char* arguments[] = {"tcpdump", "-i", "lo", "-U", "-w", capture.c_str(), filter.c_str(), nullptr};
    const int spawned = posix_spawnp(&tcpdump_, "tcpdump", &actions, nullptr,
                                     const_cast<char* const*>(arguments), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        // A constructor that throws gets no destructor call, so the folder is removed here.
        tcpdump_ = -1;
        std::filesystem::remove_all(folder_);
        throw std::runtime_error("tcpdump could not be started (bash scripts/setup.sh installs it)");
    }
    bool exited = false;
    const bool listening = waitFor(std::chrono::seconds(30), [&] {
        // WNOHANG returns 0 while the child runs and its pid once it has exited, so an early exit
        // ends the wait at once instead of after 30 seconds.
        exited = waitpid(tcpdump_, nullptr, WNOHANG) == tcpdump_;
        return exited || fileText(log).find("listening on lo") != std::string::npos;
    });
    if (exited || !listening) {
        // Read before stop() removes the log. An exited child is already reaped, so its pid is
        // forgotten and stop() does not signal it.
        const std::string said = fileText(log);
        if (exited)
            tcpdump_ = -1;
        stop();
        throw std::runtime_error("the capture did not start: " + said);
    }
}

LoopbackCapture::~LoopbackCapture() { stop(); }

void LoopbackCapture::stop()
{
    // The guard matters: kill() with -1 would signal every process it may reach. Resetting the pid
    // and the folder name makes a second call do nothing, as when the destructor follows finish().
    if (tcpdump_ > 0) {
        kill(tcpdump_, SIGINT);
        waitpid(tcpdump_, nullptr, 0);
        tcpdump_ = -1;
    }
    if (!folder_.empty())
        std::filesystem::remove_all(folder_);
    folder_.clear();
}

std::string LoopbackCapture::finish()
{
    const std::string capture = folder_ + "/capture.pcap";
    // -nn keeps ports numeric, as portOf() needs.
    const std::string read = "tcpdump -r " + capture + " -nn 'tcp port " + std::to_string(port_) + "' 2>/dev/null";
    std::string packets;
    // A connection has ended once the server sent its FIN or either side a reset: no packet of
    // it comes after that.
    auto allClosed = [&] {
        std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(read.c_str(), "r"), pclose);
        // Each poll decodes the whole file afresh. The text lives outside the lambda so that the
        // timeout's exception can quote the last reading.
        packets.clear();
        char buffer[4096];
        for (std::size_t got; pipe && (got = fread(buffer, 1, sizeof buffer, pipe.get())) > 0;)
            packets.append(buffer, got);
        std::set<unsigned> opened, closed;
        std::istringstream lines(packets);
        for (std::string line; std::getline(lines, line);) {
            // "12:00:00.000000 IP 127.0.0.1.51234 > 127.0.0.1.3306: Flags [S], seq ..."
            std::istringstream words(line);
            std::string time, protocol, from, arrow, to, flagsWord, flags;
            words >> time >> protocol >> from >> arrow >> to >> flagsWord >> flags;
            if (arrow != ">" || flagsWord != "Flags")
                continue;
            // The destination ends in a colon ("127.0.0.1.3306:"), which is cut off before the
            // port is read.
            const unsigned source = portOf(from), target = portOf(to.substr(0, to.size() - 1));
            const bool toServer = target == port_;
            const unsigned client = toServer ? source : target;
            // Only the client's first handshake packet is "[S],"; the server's answer shows as
            // "[S.],". Connections are told apart by client port.
            if (toServer && flags == "[S],")
                opened.insert(client);
            if (flags.find('R') != std::string::npos || (!toServer && flags.find('F') != std::string::npos))
                closed.insert(client);
        }
        // No connection seen yet counts as not finished, so the polling goes on.
        if (opened.empty())
            return false;
        for (unsigned client : opened)
            if (closed.count(client) == 0)
                return false;
        return true;
    };
    if (!waitFor(std::chrono::seconds(60), allClosed))
        throw std::runtime_error("the capture saw no connection to port " + std::to_string(port_)
                                 + " that the server closed:\n" + packets);
    // The child is ended before the file is read, so the capture is complete, and the file is read
    // before stop() deletes it.
    kill(tcpdump_, SIGINT);
    waitpid(tcpdump_, nullptr, 0);
    tcpdump_ = -1;
    std::string bytes = fileText(capture);
    stop();
    return bytes;
}

} // namespace local_server
