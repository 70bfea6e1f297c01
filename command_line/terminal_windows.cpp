#include "command_line/terminal.h"

#include "provisioning/connection/secret.h"

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>

#include <windows.h>

namespace command_line::terminal {
namespace {

// Set by the console's control handler, which Windows runs on a thread of its own.
std::atomic<bool> interruptNoted = false;
// Set with each interrupt, for InterruptWatch's thread; made once, by deferInterrupts().
std::atomic<HANDLE> interruptEvent = nullptr;

BOOL WINAPI noteInterrupt(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT)
        return FALSE;
    interruptNoted = true;
    if (const HANDLE wake = interruptEvent; wake != nullptr)
        SetEvent(wake);
    // Windows ends the process once the handler of a closed console returns (or after its own
    // time-out): the handler waits instead, for the program to stop its operation and exit.
    if (event == CTRL_CLOSE_EVENT)
        Sleep(INFINITE);
    return TRUE;
}

bool isConsole(HANDLE handle)
{
    DWORD mode = 0;
    // The file type is not enough, because the NUL device is a character device too;
    // GetConsoleMode succeeds only for a console.
    return handle != INVALID_HANDLE_VALUE && handle != nullptr
        && GetFileType(handle) == FILE_TYPE_CHAR && GetConsoleMode(handle, &mode) != 0;
}

// The text in the code page; the console's (852 in a Hungarian cmd, 65001 after "chcp 65001")
// when there is one, UTF-8 when there is none.
std::string encoded(const std::wstring& text, UINT codePage)
{
    if (text.empty())
        return {};
    // The first call only measures, the second converts. A size of 0 means failure and gives an
    // empty result.
    const int size = WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0)
        WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size,
                            nullptr, nullptr);
    return bytes;
}

void writeAll(HANDLE handle, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD written = 0;
        // One call may write only part of the bytes, so the loop goes on from where it stopped. An
        // error or a write of nothing ends it without a report.
        if (WriteFile(handle, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &written, nullptr) == 0
            || written == 0)
            return;
        done += written;
    }
}

// Decodes bytes in the code page; false when they are not valid there.
bool decode(const std::string& bytes, UINT codePage, std::wstring& text)
{
    text.clear();
    if (bytes.empty())
        return true;
    // Without this flag bad UTF-8 would be replaced silently, and readRedirectedLine would never
    // get to its second code page.
    const DWORD flags = codePage == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0;
    const int size = MultiByteToWideChar(codePage, flags, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    if (size <= 0)
        return false;
    text.resize(static_cast<std::size_t>(size));
    MultiByteToWideChar(codePage, flags, bytes.data(), static_cast<int>(bytes.size()), text.data(), size);
    return true;
}

std::string utf8(const std::wstring& text)
{
    return encoded(text, CP_UTF8);
}

void wipe(std::wstring& text)
{
    // SecureZeroMemory is not optimised away, and it must run before clear(), which sets the size
    // to 0.
    SecureZeroMemory(text.data(), text.size() * sizeof(wchar_t));
    text.clear();
}

// A line typed into the console, the typing not shown.
std::optional<std::wstring> readConsoleLine(HANDLE input)
{
    DWORD mode = 0;
    GetConsoleMode(input, &mode);
    // Line input makes the read wait for Enter. The old mode is kept in mode and put back after
    // the loop.
    SetConsoleMode(input, (mode | ENABLE_LINE_INPUT) & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
    std::wstring line;
    wchar_t buffer[256];
    bool ended = false;
    for (;;) {
        DWORD read = 0;
        if (ReadConsoleW(input, buffer, 256, &read, nullptr) == 0 || read == 0) {
            ended = true;
            break;
        }
        // A long line takes several rounds: 300 characters with CR LF are 302, read as 256 and
        // then 46.
        line.append(buffer, read);
        if (!line.empty() && line.back() == L'\n')
            break;
    }
    // The buffer still holds the last part typed, so it is cleared as well.
    SecureZeroMemory(buffer, sizeof buffer);
    SetConsoleMode(input, mode);
    while (!line.empty() && (line.back() == L'\n' || line.back() == L'\r'))
        line.pop_back();
    if (ended && line.empty())
        return std::nullopt;
    return line;
}

// A line of a file or pipe: UTF-8, or else the console's input code page (what "echo" in a
// Hungarian cmd writes into a pipe).
std::optional<std::wstring> readRedirectedLine(HANDLE input)
{
    std::string bytes;
    char byte = 0;
    DWORD read = 0;
    bool ended = true;
    // Reading byte by byte leaves whatever follows the line unread in the pipe. ended stays true
    // only if no byte came at all, so an empty line gives an empty string, not none.
    while (ReadFile(input, &byte, 1, &read, nullptr) != 0 && read == 1) {
        ended = false;
        if (byte == '\n')
            break;
        bytes.push_back(byte);
    }
    if (ended && bytes.empty())
        return std::nullopt;
    if (!bytes.empty() && bytes.back() == '\r')
        bytes.pop_back();
    std::wstring line;
    const UINT consoleCodePage = GetConsoleCP();
    // UTF-8 goes first because its check is strict. For example, ő in code page 852 is the single
    // byte 8B, which is not valid UTF-8, so the console's code page gets its turn. GetConsoleCP
    // gives 0 when there is no console.
    const bool decoded = decode(bytes, CP_UTF8, line)
        || (consoleCodePage != 0 && decode(bytes, consoleCodePage, line));
    // Comes before the throw, so the raw bytes are wiped on failure too.
    provisioning::wipe(bytes);
    if (!decoded)
        throw std::runtime_error("A szabványos bemenetről olvasott jelszó nem olvasható szövegként.");
    return line;
}

} // namespace

void write(Stream stream, const QString& text)
{
    const HANDLE handle = GetStdHandle(stream == Stream::output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    // A process may have no standard streams at all; the text is then dropped.
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr)
        return;
    const std::wstring wide = text.toStdWString();
    if (isConsole(handle)) {
        DWORD written = 0;
        WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
    // A file or a pipe gets Windows' line ends, as cmd's own output has them.
    std::wstring lines;
    for (const wchar_t character : wide) {
        if (character == L'\n')
            lines += L'\r';
        lines += character;
    }
    const UINT codePage = GetConsoleOutputCP();
    // The line ends are added before the encoding, and a code page of 0 means that there is no
    // console.
    writeAll(handle, encoded(lines, codePage != 0 ? codePage : CP_UTF8));
}

void deferInterrupts()
{
    if (interruptEvent.load() == nullptr)
        interruptEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    SetConsoleCtrlHandler(noteInterrupt, TRUE);
}

bool interrupted()
{
    return interruptNoted;
}

struct InterruptWatch::Watcher {
    HANDLE stop = nullptr;  // set by the destructor
    std::thread thread;
};

InterruptWatch::InterruptWatch(std::function<void()> onInterrupt) : watcher_(std::make_unique<Watcher>())
{
    watcher_->stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (watcher_->stop == nullptr)
        throw std::runtime_error("CreateEventW");
    watcher_->thread = std::thread([stop = watcher_->stop, onInterrupt = std::move(onInterrupt)] {
        const HANDLE waited[2] = {stop, interruptEvent.load()};
        const DWORD count = waited[1] != nullptr ? 2 : 1;
        while (WaitForMultipleObjects(count, waited, FALSE, INFINITE) == WAIT_OBJECT_0 + 1)
            onInterrupt();
    });
}

InterruptWatch::~InterruptWatch()
{
    SetEvent(watcher_->stop);
    watcher_->thread.join();
    CloseHandle(watcher_->stop);
}

bool inputIsTerminal()
{
    return isConsole(GetStdHandle(STD_INPUT_HANDLE));
}

std::optional<std::string> readSecretLine(const QString& prompt)
{
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    std::optional<std::wstring> line;
    if (isConsole(input)) {
        write(Stream::error, prompt);
        line = readConsoleLine(input);
        write(Stream::error, QStringLiteral("\n"));
    } else {
        line = readRedirectedLine(input);
    }
    if (!line)
        return std::nullopt;
    // The caller gets UTF-8 here as on Linux, whatever code page the input had.
    std::string text = utf8(*line);
    wipe(*line);
    return text;
}

QString commandName(const QString& executableBaseName)
{
    // Unlike on Linux, no suffix is removed: the name typed is the executable's own.
    return executableBaseName;
}

} // namespace command_line::terminal
