#pragma once

#include <QString>

#include <optional>
#include <string>

// The standard streams as the command line uses them; what differs between the platforms. One
// implementation file per platform, chosen by the build.
namespace command_line::terminal {

enum class Stream { output, error };

// Writes text (lines ending in "\n") so that it reads right where it goes: UTF-8 on Linux; on
// Windows a console gets it as text, a file or pipe in the console's code page (UTF-8 when
// there is no console).
void write(Stream stream, const QString& text);

// Reads one line of standard input, without its line end: on a terminal after the prompt on
// standard error, with the typing not shown. None when the input ends before any character.
// Raises std::runtime_error, in Hungarian, when the line is not text (not UTF-8 on Linux).
std::optional<std::string> readSecretLine(const QString& prompt);

// Whether standard input is a terminal (or a console on Windows), where a person types.
bool inputIsTerminal();

} // namespace command_line::terminal
