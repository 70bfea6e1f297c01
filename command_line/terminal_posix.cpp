/*
 * Reads and writes the standard streams for the command line on POSIX systems, and turns interrupt
 * signals into a flag and a wake-up. The signal handler sets the flag that interrupted() returns
 * and puts a byte into a pipe the whole process shares; the thread of an InterruptWatch waits on
 * that pipe and runs the callback outside the handler. deferInterrupts() has to come before a
 * watch is made, since it creates the pipe and installs the handler.
 */
#include "command_line/terminal.h"

#include "provisioning/connection/secret.h"

#include <QStringDecoder>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace command_line::terminal {
namespace {

// Written by the signal handler and read by any thread: a lock-free atomic, which a handler may
// write.
std::atomic<bool> interruptNoted = false;
static_assert(std::atomic<bool>::is_always_lock_free);
// A byte an interrupt, from the signal handler to InterruptWatch's thread (the self-pipe: write()
// is one of the few calls a handler may make). Made once, by deferInterrupts(); -1 before.
std::atomic<int> interruptPipeRead = -1;
std::atomic<int> interruptPipeWrite = -1;

extern "C" void noteInterrupt(int /*signal*/)
{
    // The handler can run between a failed call and its caller's look at errno, which write() may
    // overwrite.
    const int savedErrno = errno;
    // Set before the byte is written, so a thread woken by the byte finds interrupted() true.
    interruptNoted = true;
    if (const int pipe = interruptPipeWrite; pipe >= 0)
        [[maybe_unused]] const ssize_t written = ::write(pipe, "!", 1);  // a full pipe has a wake-up waiting already
    errno = savedErrno;
}

// Echo off on the terminal for the scope's lifetime.
class EchoOff {
public:
    EchoOff()
    {
        if (tcgetattr(STDIN_FILENO, &saved_) != 0)
            return;
        termios quiet = saved_;
        // Only the echo goes off: line editing and the Ctrl+C signal stay as the terminal had
        // them.
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        changed_ = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    }
    ~EchoOff()
    {
        if (changed_)
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    termios saved_{};
    bool changed_ = false;
};

bool isUtf8(const std::string& bytes)
{
    // Stateless, so a sequence cut off at the end counts as an error instead of waiting for more
    // bytes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    const bool valid = !decoder.hasError();
    text.fill(QChar(u'\0'));
    return valid;
}

} // namespace

void write(Stream stream, const QString& text)
{
    std::FILE* file = stream == Stream::output ? stdout : stderr;
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), file);
    std::fflush(file);
}

void deferInterrupts()
{
    if (interruptPipeWrite < 0) {
        int ends[2];
        // Non-blocking, so that the handler never waits on a full pipe and the watch's draining
        // read ends once the pipe is empty.
        if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
            interruptPipeRead = ends[0];
            interruptPipeWrite = ends[1];
        }
    }
    struct sigaction action {};
    action.sa_handler = noteInterrupt;
    sigemptyset(&action.sa_mask);
    // Lets a read of standard input go on after the signal. poll() is not restarted by it, hence
    // the EINTR case in the watch.
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
}

bool interrupted()
{
    return interruptNoted;
}

struct InterruptWatch::Watcher {
    int stop[2] = {-1, -1};  // written by the destructor
    std::thread thread;
};

InterruptWatch::InterruptWatch(std::function<void()> onInterrupt) : watcher_(std::make_unique<Watcher>())
{
    if (pipe2(watcher_->stop, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe2");
    watcher_->thread = std::thread([stop = watcher_->stop[0], onInterrupt = std::move(onInterrupt)] {
        for (;;) {
            // poll() skips a negative descriptor: before deferInterrupts() only the stop pipe can
            // wake this thread.
            pollfd waited[2] = {{interruptPipeRead, POLLIN, 0}, {stop, POLLIN, 0}};
            if (poll(waited, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;  // the signal's handler ran on this thread: its byte is in the pipe
                return;
            }
            // Looked at first, so a watch being destroyed starts no further callback; an undrained
            // byte stays in the shared pipe.
            if (waited[1].revents != 0)
                return;
            if (waited[0].revents != 0) {
                char drained[64];
                while (::read(interruptPipeRead, drained, sizeof drained) > 0) {
                }
                onInterrupt();
            }
        }
    });
}

InterruptWatch::~InterruptWatch()
{
    [[maybe_unused]] const ssize_t written = ::write(watcher_->stop[1], "", 1);
    // Waits for a callback still running, so the callback must not destroy the watch, and what it
    // uses must outlive the watch. The stop pipe is closed only once the thread no longer polls
    // it.
    watcher_->thread.join();
    ::close(watcher_->stop[0]);
    ::close(watcher_->stop[1]);
}

bool inputIsTerminal()
{
    return isatty(STDIN_FILENO) == 1;
}

std::optional<std::string> readSecretLine(const QString& prompt)
{
    std::string line;
    bool ended = false;
    if (inputIsTerminal()) {
        write(Stream::error, prompt);
        const EchoOff echoOff;
        ended = !std::getline(std::cin, line);
        // The typed Enter was not echoed either, so the line is ended here.
        write(Stream::error, QStringLiteral("\n"));
    } else {
        ended = !std::getline(std::cin, line);
    }
    // getline() fails here when it took no character: an empty line gives an empty string, and a
    // last line without its end is still returned.
    if (ended && line.empty())
        return std::nullopt;
    // Input with CR LF line ends leaves the CR, which would otherwise become part of the password.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    if (!isUtf8(line)) {
        provisioning::wipe(line);
        throw std::runtime_error("A szabványos bemenetről olvasott jelszó nem UTF-8 kódolású szöveg.");
    }
    return line;
}

QString commandName(const QString& executableBaseName)
{
    const QLatin1String consoleSuffix("-console");
    QString name = executableBaseName;
    if (name.endsWith(consoleSuffix))
        name.chop(consoleSuffix.size());
    return name;
}

} // namespace command_line::terminal
