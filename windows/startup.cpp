/*
 * Enters Qt's event loop unless constructing the main window ended the program.
 */
#include "windows/startup.h"

#include "windows/main_window.h"

#include <QApplication>

namespace windows {

int runProgram()
{
    TForm1 Form1;
    if (Form1.programEnded())
        return 0;
    Form1.show();
    return QApplication::exec();
}

} // namespace windows
