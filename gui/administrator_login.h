#pragma once

#include "provisioning/connection/failure.h"

#include <optional>

namespace provisioning {
class ClientConnection;
}

namespace gui {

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
