#pragma once

#include <functional>

namespace provisioning {

class Connection;

// Called with k = 1..8, in order, once the registry database is gone.
using ClearFunction = std::function<void(int k)>;

// Drops the whole registry database `zelmora`; on a Failure nothing is cleared.
void runDatabaseRemoval(Connection& connection, const ClearFunction& clear);

} // namespace provisioning
