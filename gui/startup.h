#pragma once

#include <QString>

namespace gui {

// The connection-failure message; its five lines are separated by a single CR.
extern const QString kConnectionFailureMessage;

// The program's start, in this order: the splash window, the connection, the failure message
// when needed, then the main window and the user-interface loop until it closes. Needs a
// QApplication.
int runProgram();

} // namespace gui
