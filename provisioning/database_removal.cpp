/*
 * Sends a single drop, which a missing database does not fail, then runs the callbacks.
 */
#include "provisioning/database_removal.h"

#include "provisioning/connection.h"

namespace provisioning {

void runDatabaseRemoval(Connection& connection, const ClearFunction& clear)
{
    connection.execute({"drop database /*!32312 IF  EXISTS*/ `zelmora`"});
    for (int k = 1; k <= 8; ++k)
        clear(k);
}

} // namespace provisioning
