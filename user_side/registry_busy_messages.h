#pragma once

#include <QString>

#include <exception>
#include <vector>

namespace provisioning {
class Failure;
struct RegistrySession;
}

namespace user_side {

// How the user starts an operation again once the cause is gone: with its button in the window,
// or by running the command again.
enum class Retry { button, command };

// "nyomja meg újra a gombot" or "futtassa újra a parancsot".
QString retryText(Retry retry);

// Other connections use the registry database: how many, from which computers, and that the
// registry application must be closed on every computer before the button is pressed again.
QString registryUsedElsewhereMessage(const std::vector<provisioning::RegistrySession>& sessions,
                                     Retry retry = Retry::button);

// Another copy of the program is running an operation on the same server.
QString otherSetupRunningMessage(Retry retry = Retry::button);

// Another connection, which the look-up for connections could not name, holds a registry table.
QString registryTablesHeldMessage(Retry retry = Retry::button);

// A failure's text for the error box and the command's last words: the server's words, and for
// the refusals an office meets (provisioning::ServerRefusal: a statement the server cannot read,
// a key twice, GTID consistency, a full table, a lock another connection held too long) one
// sentence on what it means for the office and what to do.
QString failureMessage(const std::exception& failure, Retry retry = Retry::button);

} // namespace user_side
