#pragma once

namespace windows {

// The program's start: the main window (which shows the splash and opens the connection),
// then the user-interface loop until the main window closes. Needs a QApplication.
int runProgram();

} // namespace windows
