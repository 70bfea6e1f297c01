#include "app/session_bus.h"
#include "gui/startup.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    avoidAutolaunchedSessionBus();
    QApplication application(argc, argv);
    return gui::runProgram();
}
