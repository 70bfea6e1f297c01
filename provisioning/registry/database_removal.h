#pragma once

namespace provisioning {

class Connection;

// Drops the whole registry database `zelmora`, with every table in it; raises the connection's
// Failure when that fails.
void runDatabaseRemoval(Connection& connection);

} // namespace provisioning
