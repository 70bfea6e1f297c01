#pragma once

#include "provisioning/connection/connection_settings.h"

#include <QString>

namespace gui {

// The connection-failure message; its five lines are separated by a single CR.
extern const QString kConnectionFailureMessage;

// The program's start, in this order: Qt's own texts in Hungarian, the splash window, the
// connection (with an administrator's login when the server refuses the built-in one), the
// failure message when needed, then the main window (which asks for an administrator's login
// again when the account lacks the rights for an operation) and the user-interface loop until it
// closes. Needs a QApplication. The program always uses the built-in settings; tests may reach the server
// another way.
int runProgram(provisioning::ConnectionSettings settings = provisioning::ConnectionSettings::builtIn());

} // namespace gui
