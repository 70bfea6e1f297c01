#include "command_line/unattended_setup.h"

// The console program beside the windowed one: only the commands, so that their output
// and exit code reach cmd, PowerShell and deployment tools. Without one it says how to use it.
int main(int argc, char* argv[])
{
    return command_line::runCommandLine(argc, argv);
}
