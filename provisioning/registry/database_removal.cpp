/*
 * Removes the registry database with one statement, which accepts that `zelmora` may be missing.
 */
#include "provisioning/registry/database_removal.h"

#include "provisioning/connection/connection.h"

namespace provisioning {

void runDatabaseRemoval(Connection& connection)
{
    connection.execute({"drop database /*!32312 IF  EXISTS*/ `zelmora`"});
}

} // namespace provisioning
