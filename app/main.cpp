#include "app/session_bus.h"
#include "command_line/unattended_setup.h"
#include "gui/startup.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    // Any argument is a command for the unattended mode, which needs no display.
    if (argc > 1)
        return command_line::runCommandLine(argc, argv);
    avoidAutolaunchedSessionBus();
    QApplication application(argc, argv);
    return gui::runProgram();
}
