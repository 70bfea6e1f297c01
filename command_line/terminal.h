#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>

// The standard streams as the command line uses them; what differs between the platforms. One
// implementation file per platform, chosen by the build.
namespace command_line::terminal {

enum class Stream { output, error };

// Writes text (lines ending in "\n") so that it reads right where it goes: UTF-8 on Linux; on
// Windows a console gets it as text, a file or pipe in the console's code page (UTF-8 when
// there is no console) with CR LF line ends.
void write(Stream stream, const QString& text);

// Reads one line of standard input, without its line end: on a terminal after the prompt on
// standard error, with the typing not shown. None when the input ends before any character.
// Raises std::runtime_error, in Hungarian, when the line is not text (not UTF-8 on Linux).
std::optional<std::string> readSecretLine(const QString& prompt);

// From here on an interrupt (Ctrl+C or Ctrl+Break, on Windows also the console's closing; on
// Linux also SIGTERM and SIGHUP) no longer ends the program at once: it is only noted, for
// interrupted() and InterruptWatch. The operation then stops at its next question, or stops its
// copy or its reading, a statement it waits on is ended where the operation allows it, and a
// change the server has begun runs to its end, so the registry is never left half made or half
// dropped. On Windows a closed console waits for the program's end as long as Windows lets it.
void deferInterrupts();

// Whether an interrupt came since deferInterrupts(); may be asked from any thread.
bool interrupted();

// While it lives, calls onInterrupt on a thread of its own for each interrupt that comes after
// deferInterrupts() (once at its start for those that came before it), so that a wait of the
// program's can be ended at once, where a signal handler itself may do next to nothing.
class InterruptWatch {
public:
    explicit InterruptWatch(std::function<void()> onInterrupt);
    ~InterruptWatch();
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;

private:
    struct Watcher;
    std::unique_ptr<Watcher> watcher_;
};

// The command users type to reach this program, for its help and version: on Linux the
// package's command `zelmora-setup`, which runs the console program for them; on Windows the
// executable's own name.
QString commandName(const QString& executableBaseName);

// Whether standard input is a terminal (or a console on Windows), where a person types.
bool inputIsTerminal();

} // namespace command_line::terminal
