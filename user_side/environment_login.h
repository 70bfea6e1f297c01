#pragma once

#include "provisioning/connection/failure.h"

#include <QString>

#include <functional>
#include <optional>
#include <string>

namespace provisioning {
class ClientConnection;
}

namespace user_side {

// An administrator's login given in ZELMORA_ADMIN_USER / ZELMORA_ADMIN_PASSWORD.
struct AdministratorFromEnvironment {
    QString name;      // "root" when only the password is set
    QString password;
};

// The administrator in the environment, when either variable is set and not empty. Read as text
// the platform's way (UTF-16 on Windows) and sent as UTF-8, like typed text.
std::optional<AdministratorFromEnvironment> administratorFromEnvironment();

// ZELMORA_APP_PASSWORD as UTF-8, when it is set and not empty.
std::optional<std::string> applicationPasswordFromEnvironment();

// Runs one step of logging in; the failure when it does not work, its detail written to the
// failure log.
std::optional<provisioning::Failure> loginFailure(const std::function<void()>& step);

// Logs the connection in anew as this account; the failure when the server does not accept it,
// its detail written to the failure log (loginFailure).
std::optional<provisioning::Failure> logInAs(provisioning::ClientConnection& connection,
                                             const QString& name, std::string password);

} // namespace user_side
