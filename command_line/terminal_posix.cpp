/*
 * The standard streams and interrupts on POSIX systems: text goes out as UTF-8, a password line
 * comes in with the echo off, and signals end up in one flag. deferInterrupts installs the handler
 * that sets the flag, and interrupted only reads it, so it stays false until the handler is
 * installed.
 */
#include "command_line/terminal.h"

#include "provisioning/secret.h"

#include <QStringDecoder>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <stdexcept>

#include <termios.h>
#include <unistd.h>

namespace command_line::terminal {
namespace {

// Written by the signal handler, so a plain flag of the one type a handler may write.
volatile std::sig_atomic_t interruptNoted = 0;

extern "C" void noteInterrupt(int /*signal*/)
{
    // Does nothing but set the flag, since very few calls are allowed inside a signal handler.
    interruptNoted = 1;
}

// Echo off on the terminal for the scope's lifetime.
class EchoOff {
public:
    EchoOff()
    {
        if (tcgetattr(STDIN_FILENO, &saved_) != 0)
            return;
        termios quiet = saved_;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // TCSAFLUSH also drops what was typed but not yet read. If either call fails, changed_
        // stays false and the destructor leaves the terminal alone.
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
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    const bool valid = !decoder.hasError();
    // The decoded copy holds the password too, so it is overwritten before it is freed.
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
    struct sigaction action {};
    action.sa_handler = noteInterrupt;
    sigemptyset(&action.sa_mask);
    // A read that a signal interrupts is restarted instead of failing, so waiting input is not
    // taken for its end.
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
}

bool interrupted()
{
    return interruptNoted != 0;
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
        // The user's Enter was not echoed, so the line break is written here.
        write(Stream::error, QStringLiteral("\n"));
    } else {
        ended = !std::getline(std::cin, line);
    }
    // An empty line is not the end of input: it returns an empty string, not none.
    if (ended && line.empty())
        return std::nullopt;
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
    // For example, tool-console becomes tool; other names stay as they are.
    if (name.endsWith(consoleSuffix))
        name.chop(consoleSuffix.size());
    return name;
}

} // namespace command_line::terminal
