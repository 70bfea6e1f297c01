/*
 * Takes login names and passwords from environment variables and runs login steps so that a
 * failure comes back as a value. An empty result from logInAs or loginFailure means success, while
 * from the two environment readers it means nothing was set.
 */
#include "user_side/environment_login.h"

#include "provisioning/connection/client_connection.h"
#include "user_side/failure_log.h"

#include <exception>

namespace user_side {

using provisioning::Failure;

std::optional<AdministratorFromEnvironment> administratorFromEnvironment()
{
    const QString user = qEnvironmentVariable("ZELMORA_ADMIN_USER");
    const QString password = qEnvironmentVariable("ZELMORA_ADMIN_PASSWORD");
    if (user.isEmpty() && password.isEmpty())
        return std::nullopt;
    // Either variable alone is enough: a password without a name is for root, and a name without a
    // password goes on with an empty one.
    return AdministratorFromEnvironment{user.isEmpty() ? QStringLiteral("root") : user, password};
}

std::optional<std::string> applicationPasswordFromEnvironment()
{
    // Read as text the platform's way (UTF-16 on Windows, where getenv would give the ANSI
    // code page's bytes) and sent as UTF-8 like a typed password.
    const QString fromEnvironment = qEnvironmentVariable("ZELMORA_APP_PASSWORD");
    if (fromEnvironment.isEmpty())
        return std::nullopt;
    return fromEnvironment.toStdString();
}

std::optional<Failure> logInAs(provisioning::ClientConnection& connection, const QString& name,
                               std::string password)
{
    // Capturing by reference works because loginFailure runs the step before it returns.
    return loginFailure([&] { connection.logInAs(name.toStdString(), std::move(password)); });
}

std::optional<Failure> loginFailure(const std::function<void()>& step)
{
    try {
        step();
        return std::nullopt;
    } catch (const Failure& failure) {
        // Only a Failure has its detail logged; other standard exceptions are reduced to their
        // text. Anything not derived from std::exception passes through to the caller.
        logFailureDetail(failure);
        return failure;
    } catch (const std::exception& failure) {
        return Failure(failure.what());
    }
}

} // namespace user_side
