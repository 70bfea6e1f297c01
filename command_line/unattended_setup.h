#pragma once

#include "command_line/options.h"
#include "provisioning/connection/connection_settings.h"

namespace command_line {

// Runs a command without a person: the same operation, the same checks in the same order and
// the same statements as the buttons (provisioning::runRegistryOperation), with the answers
// taken from the options: a registry in use loses data only with --yes, after its copy; the
// application password from ZELMORA_APP_PASSWORD or standard input, read before anything is
// sent; an administrator only from the environment. Progress goes to standard error, the
// outcome to standard output. Returns the exit code (exit_codes.h). Needs no display, only a
// QCoreApplication.
int runCommand(const Options& options,
               provisioning::ConnectionSettings settings = provisioning::ConnectionSettings::builtIn());

// The program's entry in command mode: reads the arguments (after the program's name), then
// runs the command; a wrong command line ends with kUsage and the help's first lines.
int runCommandLine(int argc, char* argv[]);

} // namespace command_line
