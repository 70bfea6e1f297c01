#include "gui/administrator_login.h"

#include "gui/admin_login_dialog.h"
#include "provisioning/connection/server_refusals.h"
#include "provisioning/connection/client_connection.h"
#include "user_side/environment_login.h"

#include <exception>

namespace gui {
namespace {

using provisioning::Failure;

// Asks in the dialog, with the failure's text, until the server accepts a login (none), the user
// cancels (the failure shown last) or logging in fails another way (that failure).
std::optional<Failure> askForAdministrator(provisioning::ClientConnection& connection, QString name,
                                           const Failure& refusal)
{
    std::optional<Failure> failure = refusal;
    do {
        AdminLoginDialog dialog(name, QString::fromStdString(failure->what()));
        if (dialog.exec() != QDialog::Accepted)
            return failure;
        name = dialog.userName();
        failure = user_side::logInAs(connection, name, dialog.takePassword());
    } while (failure && provisioning::isLoginRefused(*failure));
    return failure;
}

} // namespace

std::optional<Failure> logInAsAdministrator(provisioning::ClientConnection& connection,
                                            const Failure& refusal)
{
    const auto administrator = user_side::administratorFromEnvironment();
    std::optional<Failure> failure = refusal;
    if (administrator)
        failure = user_side::logInAs(connection, administrator->name, administrator->password.toStdString());
    if (!failure || !provisioning::isLoginRefused(*failure))
        return failure;
    // The files' user is the account whose stored password was refused: asked for again.
    const QString fromFiles = QString::fromStdString(connection.userFromOptionFiles());
    const QString name = administrator ? administrator->name
        : fromFiles.isEmpty()           ? QStringLiteral("root")
                                        : fromFiles;
    return askForAdministrator(connection, name, *failure);
}

std::optional<Failure> logInAgainAsAdministrator(provisioning::ClientConnection& connection,
                                                 const Failure& refusal)
{
    std::optional<Failure> failure = askForAdministrator(connection, QStringLiteral("root"), refusal);
    if (failure && provisioning::isLoginRefused(*failure))
        return refusal;  // cancelled after a refused login: the operation's own refusal
    return failure;
}

} // namespace gui
