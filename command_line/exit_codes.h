#pragma once

// How a command ends, for scripts; docs/installing.md, the manual page and --help list them.
namespace command_line {

enum ExitCode : int {
    kDone = 0,
    kFailed = 1,               // the server or the connection failed during the operation
    kUsage = 2,                // a wrong command line
    kNoServer = 3,             // no server reached (not running, no client library, another machine)
    kRefused = 4,              // the login, or the rights the operation needs, refused
    kNoPassword = 5,           // no application password, or one that cannot be used
    kRegistryInUse = 6,        // the registry is in use and --yes was not given
    kUsedElsewhere = 7,        // other connections use the registry
    kTablesHeld = 8,           // a connection the look-up cannot name holds a registry table
    kOtherSetupRunning = 9,    // another copy of the program works on the server
    kCopyNotMade = 10,         // the copy before data is lost could not be made
    kCopyRefused = 11,         // the file to restore cannot be read or is not one of our copies
    kNoRegistry = 12,          // a copy was asked for, and the server has no registry database
    kInterrupted = 130,        // interrupted (Ctrl+C) before any change
};

} // namespace command_line
