#pragma once

#include <QString>
#include <QStringList>

#include <stdexcept>

namespace command_line {

enum class Command { create, accountOnly, removal, restore, copy, help, version };

// What the command line asks for.
struct Options {
    Command command = Command::help;
    bool yes = false;                    // a registry in use may lose data, after its copy
    bool passwordFromStandardInput = false;
    bool daily = false;                  // --copy --daily: the daily copy, as its settings say
    QString copyFolder;                  // where that copy goes; empty: the standard folder
    QString restoreFile;                 // the copy --restore puts back
};

// A command line that cannot be run; the text says why, in Hungarian.
class UsageError : public std::runtime_error {
public:
    explicit UsageError(const QString& text) : std::runtime_error(text.toStdString()) {}
};

// Reads the arguments that follow the program's name: exactly one command, and the options
// that go with it. Raises UsageError.
Options parseArguments(const QStringList& arguments);

// The help, for the program named programName.
QString helpText(const QString& programName);

} // namespace command_line
