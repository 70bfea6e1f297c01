#pragma once

#include <QString>

#include <exception>
#include <vector>

namespace provisioning {
class Failure;
struct RegistrySession;
}

namespace gui {

// Other connections use the registry database: how many, from which computers, and that the
// registry application must be closed on every computer before the button is pressed again.
QString registryUsedElsewhereMessage(const std::vector<provisioning::RegistrySession>& sessions);

// Another copy of the program is running an operation on the same server.
QString otherSetupRunningMessage();

// Another connection, which the look-up for connections could not name, holds a registry table.
QString registryTablesHeldMessage();

// A failure's text for the error box: the server's words, and for a lock that another
// connection held too long, one sentence on what it means and what to do.
QString failureMessage(const std::exception& failure);

} // namespace gui
