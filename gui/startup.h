#pragma once

#include <QString>

namespace provisioning {
class ClientConnection;
}

namespace gui {

// The connection-failure message; its five lines are separated by a single CR.
extern const QString kConnectionFailureMessage;

// Opens the connection at start. On any failure asks with the connection-failure message:
// returns false when the user answers Yes (the program ends), true when the box is closed
// another way (the program goes on without a connection).
bool openConnectionAtStart(provisioning::ClientConnection& connection);

// The program's start, in this order: the splash window, the connection, the failure message
// when needed, then the main window and the user-interface loop until it closes. Needs a
// QApplication.
int runProgram();

} // namespace gui
