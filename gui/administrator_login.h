#pragma once

#include "provisioning/failure.h"

#include <QString>

#include <functional>
#include <optional>
#include <string>

namespace provisioning {
class ClientConnection;
}

namespace gui {

// An administrator's login given in ZELMORA_ADMIN_USER / ZELMORA_ADMIN_PASSWORD.
struct AdministratorFromEnvironment {
    QString name;      // "root" when only the password is set
    QString password;
};

// The administrator in the environment, when either variable is set and not empty. Read as text
// the platform's way (UTF-16 on Windows) and sent as UTF-8, like typed text.
std::optional<AdministratorFromEnvironment> administratorFromEnvironment();

// Runs one step of logging in; the failure when it does not work, its detail written to the
// failure log.
std::optional<provisioning::Failure> loginFailure(const std::function<void()>& step);

// Logs the connection in anew as this account; the failure when the server does not accept it,
// its detail written to the failure log (loginFailure).
std::optional<provisioning::Failure> logInAs(provisioning::ClientConnection& connection,
                                             const QString& name, std::string password);

// The server refused the built-in login at start: an administrator's login from
// ZELMORA_ADMIN_USER / ZELMORA_ADMIN_PASSWORD when either is set ("root" when only the password
// is), then from the dialog (with the name tried last filled in: the environment's, the option
// files' user, else "root") until the server accepts one, the user cancels, or logging in fails
// another way. None once the connection is logged in as the administrator; otherwise the failure
// that remains, and the connection keeps the built-in login.
std::optional<provisioning::Failure> logInAsAdministrator(provisioning::ClientConnection& connection,
                                                          const provisioning::Failure& refusal);

// The account the connection is logged in as may not do what an operation needs: asks in the
// dialog ("root" filled in, the server's refusal shown) until the server accepts an
// administrator, the user cancels, or logging in fails another way. None once the connection is
// logged in as the administrator, for the rest of the run; otherwise the failure to show, the
// refusal itself when the user cancelled, and the connection keeps the login it had.
std::optional<provisioning::Failure> logInAgainAsAdministrator(provisioning::ClientConnection& connection,
                                                               const provisioning::Failure& refusal);

} // namespace gui
